// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The state store's debug-log lines, captured for the test to count and
// read; every other message goes on to QtTest as before.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace storelog {

inline QStringList lines;
inline QtMessageHandler next = nullptr;

inline void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("SaveStateHelper (")))
        lines.append(message);
    else if (next)
        next(type, context, message);
}

// Once, in initTestCase.
inline void install()
{
    next = qInstallMessageHandler(capture);
}

} // namespace storelog
