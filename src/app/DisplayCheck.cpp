// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DisplayCheck.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace displaycheck {

namespace {

struct Held
{
    QtMsgType type;
    const char *category; // a logging category's name, which lives as long as the program
    QString text;
};

QtMessageHandler previous = nullptr;
QList<Held> held;

void pass(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

bool isPlatformMessage(const QMessageLogContext &context)
{
    return context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
}

QByteArray variable(const char *name)
{
    return qgetenv(name);
}

// The first held warning that mentions this; empty if none does.
QByteArray heldAbout(QLatin1StringView what)
{
    for (const Held &h : std::as_const(held))
        if (h.text.contains(what, Qt::CaseInsensitive))
            return h.text.toLocal8Bit();
    return {};
}

// What is missing, from the platform's warnings and the environment.
QByteArray whatIsMissing(const QString &fatal)
{
    const QByteArray platform = variable("QT_QPA_PLATFORM");
    const QByteArray display = variable("DISPLAY");
    const QByteArray wayland = variable("WAYLAND_DISPLAY");
    const bool xcbFailed = !heldAbout(QLatin1StringView("could not connect to display")).isEmpty();
    const QByteArray noX = "cannot connect to the X display \"" + display + "\" named by DISPLAY";
    // The platform's own last word, or the first line of Qt's.
    const QByteArray reason = held.isEmpty() ? fatal.section(QLatin1Char('\n'), 0, 0).toLocal8Bit()
                                             : held.last().text.toLocal8Bit();

    if (platform.isEmpty()) {
        if (display.isEmpty() && wayland.isEmpty())
            return "no screen to show the windows on: neither DISPLAY nor WAYLAND_DISPLAY is set";
        QByteArray line;
        if (!wayland.isEmpty()) {
            line = "cannot use the Wayland display \"" + wayland + "\" named by WAYLAND_DISPLAY";
            const QByteArray why = heldAbout(QLatin1StringView("wayland"));
            if (!why.isEmpty())
                line += " (" + why + ")";
        }
        if (display.isEmpty())
            return line + ", and DISPLAY is not set";
        if (xcbFailed)
            return line.isEmpty() ? noX : line + ", and " + noX;
        return "no windowing platform could be started: " + reason;
    }
    if (platform.startsWith("xcb") && display.isEmpty())
        return "no X display: DISPLAY is not set";
    if (platform.startsWith("xcb") && xcbFailed)
        return noX;
    return "the windowing platform \"" + platform
           + "\" named by QT_QPA_PLATFORM could not be started: " + reason;
}

void watch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "tsifrolov: %s\n", whatIsMissing(message).constData());
        std::fflush(stderr);
        // Nothing was made yet that needs an orderly end, and Qt is in the
        // middle of making the application object.
        std::_Exit(1);
    }
    if (isPlatformMessage(context) && type != QtDebugMsg) {
        held.append({type, context.category, message});
        return;
    }
    pass(type, context, message);
}

} // namespace

void watchPlatformStart()
{
    previous = qInstallMessageHandler(&watch);
}

void platformStarted()
{
    qInstallMessageHandler(previous);
    const QList<Held> toSay = std::exchange(held, {});
    for (const Held &h : toSay) {
        const QMessageLogContext context(nullptr, 0, nullptr, h.category);
        pass(h.type, context, h.text);
    }
}

} // namespace displaycheck
