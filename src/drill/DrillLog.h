// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The drill's lines on the log, selected with QT_LOGGING_RULES="tsifrolov.drill*=true".
#pragma once

#include <QLoggingCategory>

namespace drill {
Q_DECLARE_LOGGING_CATEGORY(lcDrill)
}
