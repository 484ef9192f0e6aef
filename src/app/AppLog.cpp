// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppLog.h"

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcApp, "tsifrolov.app", QtInfoMsg)

namespace {

QtMessageHandler next = nullptr;

void plainOwnLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool own = context.category && std::strncmp(context.category, "tsifrolov.", 10) == 0;
    // The default category is the one Qt writes without a prefix.
    const QMessageLogContext plain(context.file, context.line, context.function, "default");
    const QMessageLogContext &as = own ? plain : context;
    if (next)
        next(type, as, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, as, message)));
}

} // namespace

namespace applog {

void keepOwnLinesPlain()
{
    next = qInstallMessageHandler(&plainOwnLines);
}

} // namespace applog
