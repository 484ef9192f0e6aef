// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program on an X server of its own, driven by clicks as a user
// drives it: it starts, ends on "выход" with the other windows open, and
// keeps confirmed settings across a kill and across a cancelled visit.

#include "PulseServer.h"
#include "RealProgram.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

struct Choices
{
    int digits = 0; // 1..6, 0: none marked
    int operation = 0; // radio number 7..10
    int delay = 0; // radio number 11..16
    bool sound = false;
    bool operator==(const Choices &) const = default;
};

char *toString(const Choices &c)
{
    return qstrdup(QByteArray("digits ") + QByteArray::number(c.digits) + " operation "
                   + QByteArray::number(c.operation) + " delay " + QByteArray::number(c.delay) + " sound "
                   + (c.sound ? "on" : "off"));
}

// Choices by the settings window's controls, in its form's names.
const QString digits2 = QStringLiteral("RadioButton2");
const QString digits5 = QStringLiteral("RadioButton5");
const QString opMinus = QStringLiteral("RadioButton8");
const QString opDivide = QStringLiteral("RadioButton10");
const QString delay3 = QStringLiteral("RadioButton14");
const QString delay10 = QStringLiteral("RadioButton16");
const QString soundBox = QStringLiteral("CheckBoxSound");
const QString okButton = QStringLiteral("Button1");
const QString cancelButton = QStringLiteral("Button2");
const QString exitButton = QStringLiteral("ButtonExit"); // on the main window
const QString digit1 = QStringLiteral("Button1"); // on the main window
const QString digits4 = QStringLiteral("RadioButton4");
const QString digits6 = QStringLiteral("RadioButton6");

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAndEndsOnExit();
    void confirmedChoicesSurviveAKill();
    void cancelledChoicesAreNotKept();
    void onlyConfirmedChoicesOutliveTheEnd_data();
    void onlyConfirmedChoicesOutliveTheEnd();
    void exitWithAStoppedSoundServer_data();
    void exitWithAStoppedSoundServer();
    void exitWithAStoppedSessionBus();
    void pendingChoiceWrittenWhenTheDisplayGoes();

private:
    // Starts the program; returns its main window.
    RealProgram::Window start();
    Choices storedChoices() const;
    void startAndExitExpecting(const Choices &restored);

    std::unique_ptr<XvfbDisplay> x;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<RealProgram> program;
};

void TestEndToEnd::init()
{
    x = std::make_unique<XvfbDisplay>();
    QVERIFY2(x->isRunning(), qPrintable(x->errorString()));
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    program = std::make_unique<RealProgram>(*x, home->path());
}

void TestEndToEnd::cleanup()
{
    program.reset();
    x.reset();
    home.reset();
}

RealProgram::Window TestEndToEnd::start()
{
    if (!program->start(QStringLiteral(TSIFROLOV_BINARY)))
        return {};
    return program->mainWindow();
}

Choices TestEndToEnd::storedChoices() const
{
    const QJsonObject state = program->storedState();
    Choices c;
    for (int n = 16; n >= 1; --n) {
        if (!storedData(state, QStringLiteral("RadioButton%1").arg(n)).toBool())
            continue;
        if (n <= 6)
            c.digits = n;
        else if (n <= 10)
            c.operation = n;
        else
            c.delay = n;
    }
    c.sound = storedData(state, soundBox).toBool();
    return c;
}

// A new start, "ОК" on the settings as they came up, which writes them at
// once (so the file then tells what the start restored), and a normal exit.
void TestEndToEnd::startAndExitExpecting(const Choices &restored)
{
    const RealProgram::Window main = start();
    QVERIFY(!main.isNull());
    QVERIFY(QFile::remove(program->stateFile()));
    const RealProgram::Window settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    QVERIFY(program->click(settings, okButton));
    QVERIFY(program->waitForStateFile({}));
    QCOMPARE(storedChoices(), restored);
    QVERIFY(program->click(main, exitButton));
    QCOMPARE(program->waitForExit(), 0);
    QCOMPARE(storedChoices(), restored);
}

void TestEndToEnd::startsAndEndsOnExit()
{
    const RealProgram::Window main = start();
    QVERIFY(!main.isNull());
    QVERIFY(!program->openSettings(main).isNull());
    QVERIFY(!program->openHelp(main).isNull());
    QVERIFY(program->click(main, exitButton));
    QCOMPARE(program->waitForExit(), 0);
    // A first normal exit keeps the designed choices.
    QCOMPARE(storedChoices(), (Choices{3, 7, 11, true}));
}

void TestEndToEnd::confirmedChoicesSurviveAKill()
{
    const RealProgram::Window main = start();
    QVERIFY(!main.isNull());
    const RealProgram::Window settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    for (const QString &control : {digits5, opMinus, delay10, soundBox})
        QVERIFY(program->click(settings, control));
    QVERIFY(program->click(settings, okButton));
    QVERIFY(program->waitForStateFile({}));

    program->process().kill(); // SIGKILL: no shutdown code runs
    QVERIFY(program->process().waitForFinished(5000));
    const Choices confirmed{5, 8, 16, false};
    QCOMPARE(storedChoices(), confirmed);

    startAndExitExpecting(confirmed);
}

void TestEndToEnd::cancelledChoicesAreNotKept()
{
    const RealProgram::Window main = start();
    QVERIFY(!main.isNull());
    RealProgram::Window settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    for (const QString &control : {digits2, opDivide, delay3})
        QVERIFY(program->click(settings, control));
    QVERIFY(program->click(settings, okButton));
    QVERIFY(program->waitForStateFile({}));
    const Choices confirmed{2, 10, 14, true};
    QCOMPARE(storedChoices(), confirmed);

    settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    for (const QString &control : {digits5, opMinus, delay10, soundBox})
        QVERIFY(program->click(settings, control));
    QVERIFY(program->click(settings, cancelButton));
    QVERIFY(program->click(main, exitButton));
    QCOMPARE(program->waitForExit(), 0);
    QCOMPARE(storedChoices(), confirmed);

    startAndExitExpecting(confirmed);
}

// clang-format off
void TestEndToEnd::onlyConfirmedChoicesOutliveTheEnd_data()
{
    // How the program ends while the settings window shows choices nobody
    // confirmed: "выход", or a signal (0: the button).
    QTest::addColumn<int>("signal");
    QTest::newRow("выход") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}
// clang-format on

void TestEndToEnd::onlyConfirmedChoicesOutliveTheEnd()
{
    QFETCH(int, signal);
    const RealProgram::Window main = start();
    QVERIFY(!main.isNull());
    RealProgram::Window settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    for (const QString &control : {digits5, opMinus, soundBox})
        QVERIFY(program->click(settings, control));
    QVERIFY(program->click(settings, okButton));
    QVERIFY(program->waitForStateFile({}));
    const Choices confirmed{5, 8, 11, false};
    QCOMPARE(storedChoices(), confirmed);

    settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    for (const QString &control : {digits2, opDivide, delay10, soundBox})
        QVERIFY(program->click(settings, control));
    // The file may be written only at the end, and a signal must not come
    // before the clicks: the help window, opened after them, shows that the
    // program has handled them (it takes its input in order).
    QVERIFY(!program->openHelp(main).isNull());
    if (signal == 0)
        QVERIFY(program->click(main, exitButton));
    else
        QVERIFY(::kill(pid_t(program->process().processId()), signal) == 0);
    // Through the normal way out: a clean exit, not death by the signal.
    QCOMPARE(program->waitForExit(), 0);
    QCOMPARE(storedChoices(), confirmed);
}

// clang-format off
void TestEndToEnd::exitWithAStoppedSoundServer_data()
{
    // How the program plays: its own stream (empty), or SDL2's device on
    // the driver named; and whether a click opened it before the server
    // stopped, or the first click comes to the stopped server.
    QTest::addColumn<QString>("sdlDriver");
    QTest::addColumn<bool>("openBefore");

    QTest::newRow("stream, stopped before the first click") << QString() << false;
    QTest::newRow("stream, stopped while open") << QString() << true;
    QTest::newRow("SDL2's pulseaudio driver, stopped before the first click")
        << QStringLiteral("pulseaudio") << false;
    QTest::newRow("SDL2's pulseaudio driver, stopped while open") << QStringLiteral("pulseaudio") << true;
    // The ALSA plugin for PulseAudio, where the machine routes ALSA to it.
    QTest::newRow("SDL2's alsa driver, stopped before the first click") << QStringLiteral("alsa") << false;
}
// clang-format on

void TestEndToEnd::exitWithAStoppedSoundServer()
{
    // The sound server stops (SIGSTOP: a debugger, a frozen session): its
    // clients wait for it without a time limit. The program still ends at
    // once on "выход", with its settings written.
    QFETCH(QString, sdlDriver);
    QFETCH(bool, openBefore);
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        QSKIP("pulseaudio and pactl are not installed (Debian packages pulseaudio, pulseaudio-utils)");
    PrivateServer server(44100, 1);
    QVERIFY2(server.waitUntilUp(), server.output().constData());

    QProcessEnvironment env = program->environment();
    env.remove(QStringLiteral("SDL_AUDIODRIVER"));
    if (!sdlDriver.isEmpty())
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), sdlDriver);
    server.enter(env);
    QVERIFY(program->start(QStringLiteral(TSIFROLOV_BINARY), env));
    const RealProgram::Window main = program->mainWindow();
    QVERIFY(!main.isNull());
    if (openBefore) {
        QVERIFY(program->click(main, digit1));
        QTRY_VERIFY_WITH_TIMEOUT(!server.streams().isEmpty(), 10000);
    }

    const pid_t serverPid = pid_t(server.processId());
    QVERIFY(::kill(serverPid, SIGSTOP) == 0);
    const auto resume = qScopeGuard([serverPid] { ::kill(serverPid, SIGCONT); });
    QVERIFY(program->click(main, digit1));
    QVERIFY(program->click(main, exitButton));
    QCOMPARE(program->waitForExit(1000), 0);
    QCOMPARE(storedChoices(), (Choices{3, 7, 11, true}));
}

void TestEndToEnd::exitWithAStoppedSessionBus()
{
    // The session bus stops (SIGSTOP) with "Звук" on and no sound server to
    // reach: the first click's audio start-up waits in libdbus for the bus,
    // holding the library's lock, which Qt's own D-Bus clean-up at the end
    // waits for in turn. "выход" still ends the program within a moment,
    // with its settings written.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment env = program->environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("PULSE_SERVER"), runtime.filePath(QStringLiteral("no-server")));
    QVERIFY(program->start(QStringLiteral(TSIFROLOV_BINARY), env));
    const RealProgram::Window main = program->mainWindow();
    QVERIFY(!main.isNull());

    const pid_t busPid = pid_t(x->sessionBusProcessId());
    QVERIFY(busPid > 0);
    QVERIFY(::kill(busPid, SIGSTOP) == 0);
    const auto resume = qScopeGuard([busPid] { ::kill(busPid, SIGCONT); });
    QVERIFY(program->click(main, digit1));
    QElapsedTimer sinceExit;
    QVERIFY(program->click(main, exitButton));
    sinceExit.start();
    QCOMPARE(program->waitForExit(10000), 0);
    // The clean-up's grace and the start of the process's end, with room
    // for a loaded machine; the bus itself would have kept it for good.
    QVERIFY2(sinceExit.elapsed() < 5000, qPrintable(QString::number(sinceExit.elapsed())));
    QCOMPARE(storedChoices(), (Choices{3, 7, 11, true}));
}

void TestEndToEnd::pendingChoiceWrittenWhenTheDisplayGoes()
{
    // "4 ОК" is written; "6 ОК" cannot be (the file is read-only for the
    // moment) and stays pending; then the X server dies. Qt ends the program
    // on the spot with status 1, and the pending choice is written on that
    // way out too, as on "выход" or SIGTERM.
    const RealProgram::Window main = start();
    QVERIFY(!main.isNull());
    RealProgram::Window settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    QVERIFY(program->click(settings, digits4));
    QVERIFY(program->click(settings, okButton));
    QVERIFY(program->waitForStateFile({}));
    QCOMPARE(storedChoices().digits, 4);
    const QByteArray four = program->stateBytes();

    const QByteArray path = QFile::encodeName(program->stateFile());
    QVERIFY(::chmod(path.constData(), 0444) == 0);
    settings = program->openSettings(main);
    QVERIFY(!settings.isNull());
    QVERIFY(program->click(settings, digits6));
    QVERIFY(program->click(settings, okButton));
    QVERIFY(!x->waitForWindows(QStringLiteral("^Настройки не сохранены$"), 10000).isEmpty());
    QCOMPARE(program->stateBytes(), four);
    QVERIFY(::chmod(path.constData(), 0644) == 0);

    x->killServer();
    QCOMPARE(program->waitForExit(10000), 1);
    QVERIFY2(program->standardError().contains("The X11 connection broke"),
             program->standardError().constData());
    QCOMPARE(storedChoices().digits, 6);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
