// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateLog.h"

Q_LOGGING_CATEGORY(lcState, "tsifrolov.state")
