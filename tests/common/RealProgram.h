// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The real program as a user runs it: on an X server of the test's own, with
// a home of its own that nothing else reads or writes, its windows found by
// their captions and clicked where their forms put the controls; then its
// exit and the state file it leaves.
//
// Usage:
//     XvfbDisplay x;
//     QTemporaryDir home;
//     RealProgram program(x, home.path());
//     QVERIFY(program.start(QStringLiteral(TSIFROLOV_BINARY)));
//     const RealProgram::Window main = program.mainWindow();
//     QVERIFY(program.click(main, QStringLiteral("ButtonExit")));
//     QCOMPARE(program.waitForExit(), 0);
//
// Controls are named as in their form (Button14 is "Цифролов"). The suite
// defines TSIFROLOV_SOURCE_DIR, where the forms are read from.

#include "FormGeometry.h"
#include "StoredState.h"
#include "XvfbDisplay.h"

#include "StateFormat.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <memory>

class RealProgram
{
public:
    // A window of the program on the display, and the form it is made from.
    struct Window
    {
        QString id;
        Form form = Form::Main;
        bool isNull() const { return id.isEmpty(); }
    };

    RealProgram(const XvfbDisplay &display, const QString &home)
        : x(display)
        , homeDir(home)
    {
    }

    // Whatever still runs at the end of a test is killed.
    ~RealProgram() { kill(); }

    RealProgram(const RealProgram &) = delete;
    RealProgram &operator=(const RealProgram &) = delete;

    // The caption each window has on the screen.
    static QString caption(Form form)
    {
        switch (form) {
        case Form::Main:
            return QStringLiteral("Цифролов");
        case Form::Settings:
            return QStringLiteral("Настройки");
        case Form::Help:
            break;
        }
        return QStringLiteral("Краткая справка");
    }

    // The program's environment: this display, the home and its own
    // configuration folder (not the test's), and SDL's silent audio driver.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("HOME"), homeDir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        return env;
    }

    // Starts the executable, from `workingDir` when one is given; false when
    // it could not start.
    bool start(const QString &executable, const QProcessEnvironment &env, const QString &workingDir = {})
    {
        kill();
        app = std::make_unique<QProcess>();
        errors.clear();
        app->setProcessEnvironment(env);
        if (!workingDir.isEmpty())
            app->setWorkingDirectory(workingDir);
        app->start(executable, {});
        if (app->waitForStarted(10000))
            return true;
        qWarning().noquote() << executable << "did not start:" << app->errorString();
        return false;
    }
    bool start(const QString &executable) { return start(executable, environment()); }

    QProcess &process() { return *app; }

    // What the program wrote to stderr so far.
    QByteArray standardError()
    {
        if (app)
            errors += app->readAllStandardError();
        return errors;
    }

    // Ids of the shown windows with the form's caption.
    QStringList windows(Form form) const { return x.windows(titleRegex(form)); }

    // Waits until a window with the form's caption is shown; null after the
    // timeout.
    Window waitForWindow(Form form, int timeoutMs = 15000) const
    {
        const QStringList ids = x.waitForWindows(titleRegex(form), timeoutMs);
        return {ids.isEmpty() ? QString() : ids.first(), form};
    }

    // Waits until no window with the form's caption is shown.
    bool waitUntilGone(Form form, int timeoutMs = 10000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!windows(form).isEmpty()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // The main window, once it is the one window with its caption and has
    // its designed size (an error dialog shares the caption); null after the
    // timeout.
    Window mainWindow(int timeoutMs = 20000)
    {
        const QSize designed = formGeometry(Form::Main).size();
        const QDeadlineTimer deadline(timeoutMs);
        QStringList ids;
        do {
            ids = windows(Form::Main);
            if (ids.size() == 1 && x.geometry(ids.first()).size() == designed)
                return {ids.first(), Form::Main};
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        qWarning().noquote() << "no main window of" << designed.width() << "x" << designed.height() << "among"
                             << ids.join(u' ') << "; stderr:" << standardError();
        return {};
    }

    // Clicks the control where its form puts it. The window is raised first:
    // with no window manager, the settings and help windows centred on the
    // screen would otherwise take clicks meant for the main window.
    bool click(const Window &window, const QString &control) const
    {
        const FormGeometry &form = formGeometry(window.form);
        const QPoint at = form.clickPoint(control);
        if (!form.isValid() || at.x() < 0) {
            qWarning().noquote() << "no control" << control << "in" << formFile(window.form)
                                 << form.errorString();
            return false;
        }
        return !window.isNull() && x.xdotool({QStringLiteral("windowraise"), window.id}).ok()
               && x.click(window.id, at.x(), at.y());
    }

    // "Цифролов" on the main window; the settings window it opens.
    Window openSettings(const Window &main) const
    {
        if (!click(main, QStringLiteral("Button14")))
            return {{}, Form::Settings};
        return waitForWindow(Form::Settings);
    }

    // "справка" on the main window; the help window it opens.
    Window openHelp(const Window &main) const
    {
        if (!click(main, QStringLiteral("ButtonHelp")))
            return {{}, Form::Help};
        return waitForWindow(Form::Help);
    }

    // Clicks the control that closes the window and waits until it is gone.
    bool closeWith(const Window &window, const QString &control) const
    {
        return click(window, control) && waitUntilGone(window.form);
    }

    // Waits for the program to end: its exit code, -1 when it still runs
    // after the timeout, -2 when a signal ended it. Anything but 0 puts its
    // stderr into the test's log.
    int waitForExit(int timeoutMs = 10000)
    {
        if (!app)
            return -1;
        int code = -1;
        if (app->waitForFinished(timeoutMs))
            code = app->exitStatus() == QProcess::NormalExit ? app->exitCode() : -2;
        if (code != 0)
            qWarning().noquote() << "the program" << (code == -1 ? "still runs" : "ended with") << code
                                 << "; its stderr:\n"
                                 << standardError();
        return code;
    }

    QString configDir() const { return homeDir + QStringLiteral("/.config"); }
    QString stateFile() const { return configDir() + QStringLiteral("/~tsifrolov_FM_TForm2_Form2.TMP"); }

    QByteArray stateBytes() const
    {
        QFile f(stateFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The state file as the program reads it; empty when it is missing or
    // damaged.
    QJsonObject storedState() const
    {
        const QByteArray bytes = stateBytes();
        if (bytes.isEmpty())
            return {};
        const Result<QJsonObject> state = stateformat::decodeBlock(bytes);
        if (!state.ok())
            qWarning() << "damaged state file:" << state.reason();
        return state.value();
    }

    // Waits until the state file exists and holds other bytes than these.
    bool waitForStateFile(const QByteArray &differentFrom) const
    {
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QFile f(stateFile());
            if (f.open(QIODevice::ReadOnly) && f.readAll() != differentFrom)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    static QString titleRegex(Form form) { return QLatin1Char('^') + caption(form) + QLatin1Char('$'); }

    void kill()
    {
        if (app && app->state() != QProcess::NotRunning) {
            app->kill();
            app->waitForFinished(3000);
        }
    }

    const XvfbDisplay &x;
    QString homeDir;
    std::unique_ptr<QProcess> app;
    QByteArray errors;
};
