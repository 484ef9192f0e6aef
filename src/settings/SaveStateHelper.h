// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Keeps a window's controls between runs: every component's value goes into
// one JSON object in the window's state block, and comes back from it.
//
// A window's components are its named descendant widgets, in creation order
// (depth first). A label's value is its text, a radio button's or check
// box's whether it is marked; a push button has no value to keep. Failures
// never reach the user: each ends the routine where it happened and leaves
// one line in the log (tsifrolov.state); a failed write is a warning there.
#pragma once

#include "StateStore.h"

class QWidget;

namespace SaveStateHelper {

// Puts the stored values back into the components, in component order,
// stopping at the first fault. Fires no click handlers.
void restoreComponentState(StateStore &store, const QString &blockName, QWidget *form);

// Replaces the window's state block by its components' current values.
void storeComponentState(StateStore &store, const QString &blockName, QWidget *form);

// Writes the window's block to its state file (see StateStore). A failure
// keeps the old file and leaves a warning on the log; the result says why,
// for a window that must tell the user.
Result<> writeStateFile(StateStore &store, const QString &blockName, QWidget *form,
                        StateStore::When when = StateStore::When::Confirmed);

} // namespace SaveStateHelper
