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
// Unless asked for, there is no window manager on the display: windows are
// focused directly (xdotool windowfocus), not activated.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

class XvfbDisplay
{
public:
    struct Run
    {
        bool finished = false; // ended within the timeout
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        bool ok() const { return finished && exitCode == 0; }
    };

    // The screen, and whether a window manager runs on it: openbox, with a
    // band of `bottomPanel` pixels kept free at the bottom as a desktop's
    // panel keeps it (the windows' available area ends above it).
    struct Options
    {
        QSize screen{1280, 1024};
        bool windowManager = false;
        int bottomPanel = 0;
        int timeoutMs = 15000;
    };

    explicit XvfbDisplay(int timeoutMs = 15000)
        : XvfbDisplay(Options{.timeoutMs = timeoutMs})
    {
    }

    explicit XvfbDisplay(const Options &options)
        : size(options.screen)
    {
        const int timeoutMs = options.timeoutMs;
        // The server picks a free display and writes its number to fd 1 once
        // it accepts connections; no guessing of free display numbers.
        server.setProgram(QStringLiteral("Xvfb"));
        server.setArguments(
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"),
             QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height()),
             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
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
        if (options.windowManager && error.isEmpty())
            startWindowManager(options.bottomPanel, timeoutMs);
    }

    ~XvfbDisplay() { stop(); }

    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool isRunning() const
    {
        return !displayName.isEmpty() && server.state() == QProcess::Running
               && bus.state() == QProcess::Running && (!wmWanted || wm.state() == QProcess::Running);
    }
    QString errorString() const { return error; }
    // ":N"
    QString name() const { return displayName; }
    QSize screenSize() const { return size; }

    // A panel of this height comes to the bottom of the screen (0: it goes),
    // as a desktop's panel that starts after the programs: openbox reserves
    // its room and publishes the new work area. Whether it did in time.
    bool setBottomPanel(int height, int timeoutMs = 10000)
    {
        if (!wmWanted || !writeWindowManagerConfig(wmDir.filePath(QStringLiteral("rc.xml")), height))
            return false;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), wmDir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), wmDir.path());
        if (!run(QStringLiteral("openbox"), {QStringLiteral("--reconfigure")}, env, timeoutMs).ok())
            return false;
        const QDeadlineTimer deadline(timeoutMs);
        const int wanted = screenSize().height() - height;
        while (workArea().height() != wanted) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // The session bus's process, to stop and resume it.
    qint64 sessionBusProcessId() const { return bus.processId(); }

    // The X server goes away, as when it crashes: killed, not asked.
    void killServer()
    {
        server.kill();
        server.waitForFinished(3000);
    }

    // The environment for a program on this display and its session bus: Qt
    // on xcb, no Wayland.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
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
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(x),
                        QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
            .ok();
    }

    // The root window's property as xprop prints it ("_NET_WORKAREA"); empty
    // when it is not set.
    QByteArray rootProperty(const QString &name) const
    {
        const Run r = run(QStringLiteral("xprop"), {QStringLiteral("-root"), name}, environment(), 5000);
        if (!r.ok() || r.out.contains("not found") || r.out.contains("no such atom"))
            return {};
        return r.out.trimmed();
    }

    // The windows the window manager stacks, bottom first, as xdotool names
    // them (decimal ids); empty without a window manager.
    QStringList stackingOrder() const
    {
        const QByteArray line = rootProperty(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
        const int hash = line.indexOf('#');
        if (hash < 0)
            return {};
        QStringList ids;
        for (const QByteArray &id : line.mid(hash + 1).split(',')) {
            bool ok = false;
            const qulonglong value = id.trimmed().toULongLong(&ok, 16);
            if (ok)
                ids.append(QString::number(value));
        }
        return ids;
    }

    // The window's inside on the screen, in the root window's coordinates
    // (xdotool's position is off by the frame under a window manager that
    // reparents); null if unknown.
    QRect screenRect(const QString &id) const
    {
        const Run r = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, environment(), 5000);
        if (!r.ok())
            return {};
        auto field = [&](const char *name) {
            const int at = r.out.indexOf(name);
            return at < 0 ? -1 : r.out.mid(at + int(qstrlen(name))).trimmed().split('\n').first().toInt();
        };
        return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                     field("Height:"));
    }

    // The part of the screen windows may take, without the panel; null
    // when the window manager does not say.
    QRect workArea() const
    {
        const QByteArray line = rootProperty(QStringLiteral("_NET_WORKAREA"));
        const int eq = line.indexOf('=');
        if (eq < 0)
            return {};
        const QList<QByteArray> v = line.mid(eq + 1).split(',');
        if (v.size() < 4)
            return {};
        return QRect(v.at(0).trimmed().toInt(), v.at(1).trimmed().toInt(), v.at(2).trimmed().toInt(),
                     v.at(3).trimmed().toInt());
    }

    // The window's frame, as the window manager drew it around the window:
    // left, right, top, bottom widths; null without a window manager.
    QMargins frameExtents(const QString &id) const
    {
        const Run r =
            run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")},
                environment(), 5000);
        const int eq = r.out.indexOf('=');
        if (!r.ok() || eq < 0)
            return {};
        const QList<QByteArray> v = r.out.mid(eq + 1).split(',');
        if (v.size() < 4)
            return {};
        return QMargins(v.at(0).trimmed().toInt(), v.at(2).trimmed().toInt(), v.at(1).trimmed().toInt(),
                        v.at(3).trimmed().toInt());
    }

private:
    // openbox with a configuration of the test's own, in a folder that goes
    // with the server; ready once it has announced itself on the root window
    // and published the work area.
    // openbox's configuration: the room a panel at the bottom takes.
    bool writeWindowManagerConfig(const QString &rc, int bottomPanel)
    {
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + rc;
            return false;
        }
        file.write(QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                       "  <margins><top>0</top><bottom>%1</bottom><left>0</left><right>0</right></margins>\n"
                       "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                       "</openbox_config>\n")
                       .arg(bottomPanel)
                       .toUtf8());
        return file.flush();
    }

    void startWindowManager(int bottomPanel, int timeoutMs)
    {
        wmWanted = true;
        if (!wmDir.isValid()) {
            error = QStringLiteral("no folder for the window manager's configuration");
            return;
        }
        const QString rc = wmDir.filePath(QStringLiteral("rc.xml"));
        if (!writeWindowManagerConfig(rc, bottomPanel))
            return;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), wmDir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), wmDir.path());
        wm.setProcessEnvironment(env);
        wm.setProgram(QStringLiteral("openbox"));
        wm.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), rc});
        wm.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        wm.start();
        if (!wm.waitForStarted(timeoutMs)) {
            error = QStringLiteral("openbox did not start: ") + wm.errorString();
            return;
        }
        const QDeadlineTimer deadline(timeoutMs);
        while (rootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty() || workArea().isNull()) {
            if (deadline.hasExpired() || wm.state() != QProcess::Running) {
                error = QStringLiteral("openbox did not come up: ")
                        + QString::fromLocal8Bit(wm.readAllStandardError());
                return;
            }
            QThread::msleep(50);
        }
    }

    // A desktop session has a session bus. Without one, libdbus forks
    // dbus-launch from whichever thread first asks for the bus (Qt's
    // accessibility bridge at start, SDL's audio start-up on the click
    // player's thread); under AddressSanitizer such a child can deadlock in
    // malloc, and the program with it, waiting for the child.
    void startSessionBus(int timeoutMs)
    {
        bus.setProgram(QStringLiteral("dbus-daemon"));
        bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        bus.start();
        if (!bus.waitForStarted(timeoutMs)) {
            error = QStringLiteral("dbus-daemon did not start: ") + bus.errorString();
            stop();
            return;
        }
        const QByteArray address = firstLine(bus, timeoutMs);
        if (address.isEmpty()) {
            error = QStringLiteral("dbus-daemon gave no address: ")
                    + QString::fromLocal8Bit(bus.readAllStandardError());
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
        end(wm);
        end(bus);
        end(server);
    }

    QProcess server;
    QProcess bus;
    QProcess wm;
    QTemporaryDir wmDir;
    bool wmWanted = false;
    QSize size;
    QString busAddress;
    QString displayName;
    QString error;
};
