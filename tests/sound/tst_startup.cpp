// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program, a copy of it in a folder of its own whose Sound folder
// holds a missing, unplayable, good or overlong clip. It runs on an X server
// of the test's own, where the error dialog waits for a user as it would on a
// desktop; without a screen it must not wait.

#include "ClipFiles.h"
#include "SdlClickPlayer.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace {

const QSize mainWindowSize(1000, 550);

QString builtProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tsifrolov");
}

bool isMainWindow(const QRect &r)
{
    return r.width() >= mainWindowSize.width() && r.height() >= mainWindowSize.height();
}

// Whether the process has SDL2 loaded: the sound libraries wait for the first
// click that needs them.
bool mapsSdl(const QProcess &app)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("libSDL2");
}

// Whether SDL's disk driver wrote any sound into its file.
bool wroteSound(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    return bytes.count('\0') < bytes.size();
}

// Points in window coordinates, where the controls are.
const QPoint digitKey1(597, 94);
const QPoint settingsButton(115, 15);  // "Цифролов", top left
QPoint exitButton(const QRect &main) { return {main.width() - 117 + 52, main.height() - 38 + 18}; }
QPoint helpButton(const QRect &main) { return {main.width() - 237 + 52, main.height() - 38 + 18}; }
const QPoint soundBox(55, 416);  // in the settings window
const QPoint settingsOk(108, 492);
const QPoint settingsCancel(316, 492);
const QPoint helpOk(108, 428);

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badClip_data();
    void badClip();
    void badClipWithoutScreen_data();
    void badClipWithoutScreen();
    void goodClipShowsTheMainWindow();
    void soundOffLoadsNoAudio();
    void longClipEndsWithTheWindow();

private:
    // A folder holding a copy of the program, and the clip path in it.
    QString installCopy(QTemporaryDir &dir);
    // Its environment on the test's X server, with a home in the folder.
    QProcessEnvironment environment(const QString &folder) const;
    void start(QProcess &app, const QString &folder);
    void start(QProcess &app, const QString &folder, const QProcessEnvironment &env);
    // The main window of a started program, once it is shown; empty if not.
    QString mainWindow(QProcess &app);
    // Clicks the settings or help window's button that closes it, and waits
    // until it is gone.
    bool closeWith(const QString &title, const QString &id, QPoint button);

    std::unique_ptr<XvfbDisplay> x;
};

void TestStartup::initTestCase()
{
    QVERIFY2(QFile::exists(builtProgram()), qPrintable(builtProgram()));
    x = std::make_unique<XvfbDisplay>();
    QVERIFY2(x->isRunning(), qPrintable(x->errorString()));
}

QString TestStartup::installCopy(QTemporaryDir &dir)
{
    // The program finds its clip through its own resolved folder.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    if (!QFile::copy(builtProgram(), folder + QStringLiteral("/tsifrolov")))
        return {};
    QFile::setPermissions(folder + QStringLiteral("/tsifrolov"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QProcessEnvironment TestStartup::environment(const QString &folder) const
{
    QProcessEnvironment env = x->environment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/home/.config"));
    return env;
}

void TestStartup::start(QProcess &app, const QString &folder)
{
    start(app, folder, environment(folder));
}

void TestStartup::start(QProcess &app, const QString &folder, const QProcessEnvironment &env)
{
    app.setProcessEnvironment(env);
    app.start(folder + QStringLiteral("/tsifrolov"), QStringList());
}

QString TestStartup::mainWindow(QProcess &app)
{
    if (!app.waitForStarted(10000))
        return {};
    const QStringList ids = x->waitForWindows(QStringLiteral("^Цифролов$"), 20000);
    return ids.size() == 1 && isMainWindow(x->geometry(ids.first())) ? ids.first() : QString();
}

bool TestStartup::closeWith(const QString &title, const QString &id, QPoint button)
{
    if (!x->click(id, button.x(), button.y()))
        return false;
    const QDeadlineTimer deadline(10000);
    while (!x->windows(title).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

void TestStartup::badClip_data()
{
    QTest::addColumn<ClipKind>("kind");
    QTest::addColumn<QByteArray>("content");

    const QByteArray clip = readBuiltClip();
    QVERIFY(!clip.isEmpty());

    QTest::newRow("missing") << ClipKind::Missing << QByteArray();
    QTest::newRow("directory") << ClipKind::Directory << QByteArray();
    QTest::newRow("text") << ClipKind::File << QByteArray("not a sound at all\n");
    QTest::newRow("empty") << ClipKind::File << QByteArray();
    QTest::newRow("truncated") << ClipKind::File << clip.left(clip.size() * 2 / 3);
    QTest::newRow("random bytes") << ClipKind::File << randomBytes(4096, 7);
}

void TestStartup::badClip()
{
    QFETCH(ClipKind, kind);
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = installCopy(dir);
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).mkdir(QStringLiteral("Sound")));
    const QString clipPath = folder + QStringLiteral("/Sound/click.mp3");
    QVERIFY(placeClip(clipPath, kind, content));

    // What the program must say: "File not found", or the decoder's words.
    QString expected;
    try {
        decodeClip(clipPath);
        QFAIL("the clip decodes");
    } catch (const std::runtime_error &e) {
        expected = QString::fromUtf8(e.what());
    }
    if (kind != ClipKind::File)
        QCOMPARE(expected, QStringLiteral("File not found"));

    QProcess app;
    start(app, folder);
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));

    const QStringList ids = x->waitForWindows(QStringLiteral("^Цифролов$"), 20000);
    QVERIFY2(!ids.isEmpty(), app.readAllStandardError().constData());
    QString dialog;
    for (const QString &id : ids) {
        const QRect r = x->geometry(id);
        QVERIFY2(!r.isNull(), qPrintable(id));
        // The dialog shares the caption; the main window is the big one.
        QVERIFY2(!isMainWindow(r), qPrintable(QStringLiteral("main window shown, %1x%2")
                                                  .arg(r.width())
                                                  .arg(r.height())));
        dialog = id;
    }
    QCOMPARE(ids.size(), 1);
    QVERIFY(x->windows(QStringLiteral("^Настройки$")).isEmpty());
    QVERIFY(x->windows(QStringLiteral("^Краткая справка$")).isEmpty());
    // It waits for the user.
    QVERIFY(!app.waitForFinished(300));

    QVERIFY(x->pressKey(dialog, QStringLiteral("Return")));
    QVERIFY2(app.waitForFinished(10000), "the program did not end after the dialog");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("tsifrolov: ") + expected + QLatin1Char('\n')),
             qPrintable(err));
}

void TestStartup::badClipWithoutScreen_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<ClipKind>("kind");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("offscreen, missing") << QStringLiteral("offscreen") << ClipKind::Missing << QByteArray();
    QTest::newRow("minimal, missing") << QStringLiteral("minimal") << ClipKind::Missing << QByteArray();
    QTest::newRow("offscreen, text") << QStringLiteral("offscreen") << ClipKind::File
                                     << QByteArray("not a sound at all\n");
}

void TestStartup::badClipWithoutScreen()
{
    // No dialog that nobody could see and answer: the message on stderr, and
    // the program ends by itself.
    QFETCH(QString, platform);
    QFETCH(ClipKind, kind);
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = installCopy(dir);
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).mkdir(QStringLiteral("Sound")));
    const QString clipPath = folder + QStringLiteral("/Sound/click.mp3");
    QVERIFY(placeClip(clipPath, kind, content));
    QString expected = QStringLiteral("File not found");
    if (kind == ClipKind::File) {
        try {
            decodeClip(clipPath);
            QFAIL("the clip decodes");
        } catch (const std::runtime_error &e) {
            expected = QString::fromUtf8(e.what());
        }
    }

    QProcessEnvironment env = environment(folder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.remove(QStringLiteral("DISPLAY"));
    QProcess app;
    start(app, folder, env);
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished(3000);
        QFAIL("the program still runs: it waits for a dialog nobody sees");
    }
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("tsifrolov: ") + expected + QLatin1Char('\n')), qPrintable(err));
}

void TestStartup::goodClipShowsTheMainWindow()
{
    // The same run with the real clip: the check for the main window above
    // does see it when it is there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = installCopy(dir);
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).mkdir(QStringLiteral("Sound")));
    QVERIFY(QFile::copy(builtClip(), folder + QStringLiteral("/Sound/click.mp3")));

    QProcess app;
    start(app, folder);
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));
    const QStringList ids = x->waitForWindows(QStringLiteral("^Цифролов$"), 20000);
    QCOMPARE(ids.size(), 1);
    const QRect r = x->geometry(ids.first());
    QVERIFY2(isMainWindow(r), qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));

    // The sound libraries wait for the first click that needs them: none are
    // in the process while the window comes up, and the "1" key brings them.
    QVERIFY(QFile::exists(QStringLiteral("/proc/%1/maps").arg(app.processId())));
    QVERIFY(!mapsSdl(app));
    QVERIFY(x->click(ids.first(), digitKey1.x(), digitKey1.y()));
    QTRY_VERIFY_WITH_TIMEOUT(mapsSdl(app), 10000);

    QVERIFY(x->click(ids.first(), exitButton(r).x(), exitButton(r).y()));
    QVERIFY2(app.waitForFinished(10000), "the program did not end on the exit button");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(!app.readAllStandardError().contains("tsifrolov:"));
}

void TestStartup::soundOffLoadsNoAudio()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = installCopy(dir);
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).mkdir(QStringLiteral("Sound")));
    QVERIFY(QFile::copy(builtClip(), folder + QStringLiteral("/Sound/click.mp3")));

    // A first run switches sound off and ends; the program keeps that.
    {
        QProcess app;
        start(app, folder);
        const QString main = mainWindow(app);
        QVERIFY2(!main.isEmpty(), app.readAllStandardError().constData());
        QVERIFY(x->click(main, settingsButton.x(), settingsButton.y()));
        const QStringList settings = x->waitForWindows(QStringLiteral("^Настройки$"));
        QCOMPARE(settings.size(), 1);
        QVERIFY(x->click(settings.first(), soundBox.x(), soundBox.y()));
        QVERIFY(closeWith(QStringLiteral("^Настройки$"), settings.first(), settingsOk));
        const QRect r = x->geometry(main);
        QVERIFY(x->click(main, exitButton(r).x(), exitButton(r).y()));
        QVERIFY2(app.waitForFinished(10000), "the program did not end on the exit button");
        QCOMPARE(app.exitCode(), 0);
    }

    // The next run starts with sound off. SDL's disk driver would create its
    // file when the device opens.
    const QString output = folder + QStringLiteral("/out.raw");
    QProcessEnvironment env = environment(folder);
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), output);
    QProcess app;
    start(app, folder, env);
    const QString main = mainWindow(app);
    QVERIFY2(!main.isEmpty(), app.readAllStandardError().constData());
    const QRect r = x->geometry(main);

    // Every key of the pad, the answer button, the keyboard on a focused
    // key, the help and the settings with their buttons: no click sounds,
    // so none of them wakes the audio.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            QVERIFY(x->click(main, 597 + 120 * col, 94 + 120 * row - (row == 3 ? 2 : 0)));
    QVERIFY(x->click(main, 272, 452));
    QVERIFY(x->click(main, digitKey1.x(), digitKey1.y()));
    QVERIFY(x->pressKey(main, QStringLiteral("space")));
    QVERIFY(x->click(main, helpButton(r).x(), helpButton(r).y()));
    QStringList help = x->waitForWindows(QStringLiteral("^Краткая справка$"));
    QCOMPARE(help.size(), 1);
    QVERIFY(closeWith(QStringLiteral("^Краткая справка$"), help.first(), helpOk));
    QVERIFY(x->click(main, settingsButton.x(), settingsButton.y()));
    QStringList settings = x->waitForWindows(QStringLiteral("^Настройки$"));
    QCOMPARE(settings.size(), 1);
    for (const QPoint choice : {QPoint(173, 151), QPoint(173, 247), QPoint(173, 351)})
        QVERIFY(x->click(settings.first(), choice.x(), choice.y()));
    QVERIFY(closeWith(QStringLiteral("^Настройки$"), settings.first(), settingsCancel));

    // Switching sound on is silent as well.
    QVERIFY(x->click(main, settingsButton.x(), settingsButton.y()));
    settings = x->waitForWindows(QStringLiteral("^Настройки$"));
    QCOMPARE(settings.size(), 1);
    QVERIFY(x->click(settings.first(), soundBox.x(), soundBox.y()));
    // Time for a device that was asked for to show up.
    QThread::msleep(1000);
    QVERIFY(!mapsSdl(app));
    QVERIFY(!QFile::exists(output));

    // With the box ticked, "ОК" ticks: the sound is back.
    QVERIFY(closeWith(QStringLiteral("^Настройки$"), settings.first(), settingsOk));
    QTRY_VERIFY_WITH_TIMEOUT(mapsSdl(app), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(wroteSound(output), 10000);

    QVERIFY(x->click(main, exitButton(r).x(), exitButton(r).y()));
    QVERIFY2(app.waitForFinished(10000), "the program did not end on the exit button");
    QCOMPARE(app.exitCode(), 0);
}

void TestStartup::longClipEndsWithTheWindow()
{
    // A 30 s song in the click's place, sounding when "выход" is clicked:
    // the program ends with its window, not with the song.
    const LongClip song = longClip(30);
    QVERIFY(!song.bytes.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = installCopy(dir);
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).mkdir(QStringLiteral("Sound")));
    QVERIFY(placeClip(folder + QStringLiteral("/Sound/click.mp3"), ClipKind::File, song.bytes));

    // The disk driver plays in real time, as a sound card does.
    const QString output = folder + QStringLiteral("/out.raw");
    QProcessEnvironment env = environment(folder);
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), output);
    QProcess app;
    start(app, folder, env);
    const QString main = mainWindow(app);
    QVERIFY2(!main.isEmpty(), app.readAllStandardError().constData());
    const QRect r = x->geometry(main);

    QVERIFY(x->click(main, digitKey1.x(), digitKey1.y()));
    QTRY_VERIFY_WITH_TIMEOUT(wroteSound(output), 10000);
    QElapsedTimer t;
    t.start();
    QVERIFY(x->click(main, exitButton(r).x(), exitButton(r).y()));
    QVERIFY2(app.waitForFinished(40000), "the program did not end on the exit button");
    // Generous: well under a second is usual, the song lasts 30.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("ended %1 ms after the click").arg(t.elapsed())));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
