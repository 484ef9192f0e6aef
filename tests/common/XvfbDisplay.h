// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// An X server of the test's own (Xvfb) for driving the real program as a user
// does, and the few xdotool calls that do the driving. Every wait has a
// timeout, so a program that hangs fails the test instead of blocking it.
//
// Usage:
//     XvfbDisplay x;
//     QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
//     QProcess app;
//     app.setProcessEnvironment(x.environment());
//     app.start(...);
//     const QStringList ids = x.waitForWindows(QStringLiteral("^Title$"));
//     x.pressKey(ids.first(), QStringLiteral("Return"));
//
// There is no window manager on the display: windows are focused directly
// (xdotool windowfocus), not activated.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

class XvfbDisplay
{
public:
    struct Run
    {
        bool finished = false;  // ended within the timeout
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        bool ok() const { return finished && exitCode == 0; }
    };

    explicit XvfbDisplay(int timeoutMs = 15000)
    {
        // The server picks a free display and writes its number to fd 1 once
        // it accepts connections; no guessing of free display numbers.
        server.setProgram(QStringLiteral("Xvfb"));
        server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // A test that crashes must not leave its server behind.
        server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server.start();
        if (!server.waitForStarted(timeoutMs)) {
            error = QStringLiteral("Xvfb did not start: ") + server.errorString();
            return;
        }
        const QByteArray number = firstLine(server, timeoutMs);
        if (number.isEmpty()) {
            error = QStringLiteral("Xvfb gave no display number: ")
                    + QString::fromLocal8Bit(server.readAllStandardError());
            stop();
            return;
        }
        displayName = QLatin1Char(':') + QString::fromLatin1(number);
        startSessionBus(timeoutMs);
    }

    ~XvfbDisplay() { stop(); }

    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool isRunning() const
    {
        return !displayName.isEmpty() && server.state() == QProcess::Running && bus.state() == QProcess::Running;
    }
    QString errorString() const { return error; }
    // ":N"
    QString name() const { return displayName; }

    // The environment for a program on this display and its session bus: Qt
    // on xcb, no Wayland.
    QProcessEnvironment environment(
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert(QStringLiteral("DISPLAY"), displayName);
        base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        base.remove(QStringLiteral("XAUTHORITY"));
        return base;
    }

    // Runs a tool to its end (or kills it at the timeout) and keeps what it
    // printed.
    static Run run(const QString &tool, const QStringList &args, const QProcessEnvironment &env,
                   int timeoutMs)
    {
        Run r;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, args);
        if (!p.waitForStarted(timeoutMs)) {
            r.err = p.errorString().toLocal8Bit();
            return r;
        }
        r.finished = p.waitForFinished(timeoutMs);
        if (!r.finished) {
            p.kill();
            p.waitForFinished(1000);
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    Run xdotool(const QStringList &args, int timeoutMs = 5000) const
    {
        return run(QStringLiteral("xdotool"), args, environment(), timeoutMs);
    }

    // Ids of the mapped windows whose title matches the regular expression.
    QStringList windows(const QString &titleRegex) const
    {
        const Run r = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), titleRegex});
        // xdotool exits 1 when nothing matches.
        if (!r.finished)
            return {};
        return QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until at least one such window is mapped; empty after the timeout.
    QStringList waitForWindows(const QString &titleRegex, int timeoutMs = 15000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const QStringList ids = windows(titleRegex);
            if (!ids.isEmpty() || deadline.hasExpired())
                return ids;
            QThread::msleep(100);
        }
    }

    // The window's position on the screen and its size; null if unknown.
    QRect geometry(const QString &id) const
    {
        const Run r = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        if (!r.ok())
            return {};
        int x = 0, y = 0, w = 0, h = 0;
        for (const QByteArray &line : r.out.split('\n')) {
            const int eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = line.left(eq);
            const int value = line.mid(eq + 1).toInt();
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                w = value;
            else if (key == "HEIGHT")
                h = value;
        }
        return QRect(x, y, w, h);
    }

    // Focuses the window and types the key (an X keysym name: "Return").
    bool pressKey(const QString &id, const QString &keysym) const
    {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}).ok()
               && xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keysym}).ok();
    }

    // Clicks the left button at a point given relative to the window.
    bool click(const QString &id, int x, int y) const
    {
        // No --sync: it waits for the pointer to move, forever when it is
        // already there. The server handles the move before the click anyway.
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                        QString::number(x), QString::number(y), QStringLiteral("click"),
                        QStringLiteral("1")})
            .ok();
    }

private:
    // A desktop session has a session bus. Without one, libdbus forks
    // dbus-launch from whichever thread first asks for the bus (Qt's
    // accessibility bridge at start, SDL's audio start-up on the click
    // player's thread); under AddressSanitizer such a child can deadlock in
    // malloc, and the program with it, waiting for the child.
    void startSessionBus(int timeoutMs)
    {
        bus.setProgram(QStringLiteral("dbus-daemon"));
        bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--print-address=1")});
        bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        bus.start();
        if (!bus.waitForStarted(timeoutMs)) {
            error = QStringLiteral("dbus-daemon did not start: ") + bus.errorString();
            stop();
            return;
        }
        const QByteArray address = firstLine(bus, timeoutMs);
        if (address.isEmpty()) {
            error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(bus.readAllStandardError());
            stop();
            return;
        }
        busAddress = QString::fromLocal8Bit(address);
    }

    // The first line a server prints once it is ready, trimmed; empty if it
    // ended or printed none within the timeout.
    static QByteArray firstLine(QProcess &p, int timeoutMs)
    {
        QByteArray out;
        const QDeadlineTimer deadline(timeoutMs);
        while (!out.contains('\n')) {
            if (deadline.hasExpired() || p.state() != QProcess::Running)
                return {};
            p.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
            out += p.readAllStandardOutput();
        }
        return out.trimmed();
    }

    static void end(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(3000);
        }
    }

    void stop()
    {
        end(bus);
        end(server);
    }

    QProcess server;
    QProcess bus;
    QString busAddress;
    QString displayName;
    QString error;
};
