// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's logging: a category per module (tsifrolov.app, .drill,
// .sound, .state), so that QT_LOGGING_RULES selects them, e.g.
// QT_LOGGING_RULES="tsifrolov.drill.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace applog {

// The program's own lines go to standard error as they always read ("tsifrolov:
// no audio device, ..."), without Qt's category prefix; everybody else's
// keep theirs. Before anything is logged.
void keepOwnLinesPlain();

} // namespace applog
