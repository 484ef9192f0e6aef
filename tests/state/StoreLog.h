// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The state store's log lines, captured for the test to count and read,
// each with its level and category; every other message goes on to QtTest
// as before.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace storelog {

inline QStringList lines;
// For each line, its level and category: "warning tsifrolov.state".
inline QStringList kinds;
inline QtMessageHandler next = nullptr;

inline void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("SaveStateHelper ("))) {
        lines.append(message);
        kinds.append(QLatin1String(type == QtWarningMsg ? "warning "
                                   : type == QtDebugMsg ? "debug "
                                                        : "other ")
                     + QLatin1String(context.category ? context.category : ""));
    } else if (next)
        next(type, context, message);
}

// Once, in initTestCase.
inline void install()
{
    next = qInstallMessageHandler(capture);
}

} // namespace storelog
