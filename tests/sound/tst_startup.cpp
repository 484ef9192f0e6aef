// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program, a copy of it in a folder of its own whose Sound folder
// holds a missing, unplayable, good or overlong clip. It runs on an X server
// of the test's own, where the error dialog waits for a user as it would on a
// desktop; without a screen it must not wait.

#include "ClipDecoder.h"
#include "ClipFiles.h"
#include "RealProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QString builtProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tsifrolov");
}

bool isMainWindow(const QRect &r)
{
    const QSize designed = formGeometry(Form::Main).size();
    return r.width() >= designed.width() && r.height() >= designed.height();
}

QByteArray mapsOf(const QProcess &app)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the process has SDL2 loaded: the sound libraries wait for the first
// click that needs them.
bool mapsSdl(const QProcess &app)
{
    return mapsOf(app).contains("libSDL2");
}

// The sizes of the window's icon as the window system holds it
// (_NET_WM_ICON), smallest first; empty while none is set.
QList<int> iconSides(const XvfbDisplay &x, const QString &window)
{
    const XvfbDisplay::Run r = XvfbDisplay::run(
        QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")},
        x.environment(), 10000);
    QList<int> sides;
    static const QRegularExpression size(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
    for (auto it = size.globalMatch(QString::fromUtf8(r.out)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == m.captured(2))
            sides.append(m.captured(1).toInt());
    }
    return sides;
}

// The font files the process has mapped.
QSet<QString> mappedFonts(const QProcess &app)
{
    QSet<QString> fonts;
    static const QRegularExpression file(QStringLiteral("\\s(/\\S+\\.(?:ttf|otf|pfb|ttc))$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = file.globalMatch(QString::fromLocal8Bit(mapsOf(app))); it.hasNext();)
        fonts.insert(it.next().captured(1));
    return fonts;
}

// Whether any audio library is loaded: SDL2, PulseAudio's client, or the
// decoder, which goes again once the clip is decoded.
bool mapsAudio(const QProcess &app)
{
    const QByteArray maps = mapsOf(app);
    return maps.contains("libSDL2") || maps.contains("libpulse") || maps.contains("libmpg123");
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

// The window as the screen shows it; null when it could not be taken.
QImage picture(const XvfbDisplay &x, const QString &window)
{
    const XvfbDisplay::Run r = XvfbDisplay::run(
        QStringLiteral("import"),
        {QStringLiteral("-silent"), QStringLiteral("-window"), window, QStringLiteral("png:-")},
        x.environment(), 10000);
    return r.ok() ? QImage::fromData(r.out, "PNG") : QImage();
}

// The window once two pictures in a row are the same: whatever it was
// drawing has been drawn.
QImage settledPicture(const XvfbDisplay &x, const QString &window)
{
    QImage last = picture(x, window);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QImage next = picture(x, window);
        if (next == last)
            return last;
        last = next;
    }
    return {};
}

// Whether the window comes to look other than `before` within ten seconds.
bool pictureChanges(const XvfbDisplay &x, const QString &window, const QImage &before)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QImage now = picture(x, window);
        if (!now.isNull() && now != before)
            return true;
    }
    return false;
}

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
    void withoutAScreen_data();
    void withoutAScreen();
    void goodClipShowsTheMainWindow();
    void soundOffLoadsNoAudio();
    void longClipEndsWithTheWindow();
    void helpFontWaitsForTheHelp();
    void windowIcon_data();
    void windowIcon();

private:
    // A folder holding a copy of the program and an empty Sound folder.
    static QString installCopy(QTemporaryDir &dir);
    // The same with the built clip in its Sound folder.
    static QString installCopyWithClip(QTemporaryDir &dir)
    {
        const QString folder = installCopy(dir);
        if (folder.isEmpty() || !QFile::copy(builtClip(), folder + QStringLiteral("/Sound/click.mp3")))
            return {};
        return folder;
    }
    // The copy in the folder, run on the test's X server with a home there.
    std::unique_ptr<RealProgram> program(const QString &folder) const
    {
        return std::make_unique<RealProgram>(*x, folder + QStringLiteral("/home"));
    }
    static QString copiedProgram(const QString &folder) { return folder + QStringLiteral("/tsifrolov"); }

    // One start of a copy of the program with the built clip: the folder it
    // runs from, the program, and its main window.
    struct Run
    {
        QTemporaryDir dir;
        QString folder;
        std::unique_ptr<RealProgram> app;
        RealProgram::Window main;
    };
    // Copies the program with the built clip, lets `setUp` change the copy's
    // folder or environment, starts it on the test's X server and waits for
    // its main window. A failure fails the test; the caller returns on
    // QTest::currentTestFailed().
    void startCopy(Run &run, const std::function<void(Run &, QProcessEnvironment &)> &setUp = {}) const
    {
        QVERIFY(run.dir.isValid());
        run.folder = installCopyWithClip(run.dir);
        QVERIFY(!run.folder.isEmpty());
        run.app = program(run.folder);
        QProcessEnvironment env = run.app->environment();
        if (setUp)
            setUp(run, env);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(run.app->start(copiedProgram(run.folder), env));
        run.main = run.app->mainWindow();
        QVERIFY(!run.main.isNull());
    }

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
    if (!QFile::copy(builtProgram(), folder + QStringLiteral("/tsifrolov"))
        || !QDir(folder).mkdir(QStringLiteral("Sound")))
        return {};
    QFile::setPermissions(folder + QStringLiteral("/tsifrolov"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// clang-format off
void TestStartup::badClip_data()
{
    QTest::addColumn<ClipKind>("kind");
    QTest::addColumn<QByteArray>("content");

    const QByteArray clip = readBuiltClip();
    QVERIFY(!clip.isEmpty());

    QTest::newRow("missing") << ClipKind::Missing << QByteArray();
    QTest::newRow("directory") << ClipKind::Directory << QByteArray();
    // The start must not wait for a writer that never comes.
    QTest::newRow("FIFO") << ClipKind::Fifo << QByteArray();
    QTest::newRow("text") << ClipKind::File << QByteArray("not a sound at all\n");
    QTest::newRow("empty") << ClipKind::File << QByteArray();
    QTest::newRow("truncated") << ClipKind::File << clip.left(clip.size() * 2 / 3);
    QTest::newRow("random bytes") << ClipKind::File << randomBytes(4096, 7);
}
// clang-format on

void TestStartup::badClip()
{
    QFETCH(ClipKind, kind);
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = installCopy(dir);
    QVERIFY(!folder.isEmpty());
    const QString clipPath = folder + QStringLiteral("/Sound/click.mp3");
    QVERIFY(placeClip(clipPath, kind, content));

    // What the program must say: "File not found" for a missing file, or
    // what is wrong with the file at the name.
    const Result<DecodedClip> decoded = decodeClip(clipPath);
    QVERIFY2(!decoded.ok(), "the clip decodes");
    const QString expected = decoded.reason();
    if (kind == ClipKind::Missing)
        QCOMPARE(expected, QStringLiteral("File not found"));
    else
        QVERIFY2(expected.startsWith(clipPath + QStringLiteral(": ")), qPrintable(expected));

    const auto app = program(folder);
    QVERIFY(app->start(copiedProgram(folder)));

    const QStringList ids = x->waitForWindows(QStringLiteral("^Цифролов$"), 20000);
    QVERIFY2(!ids.isEmpty(), app->standardError().constData());
    QString dialog;
    for (const QString &id : ids) {
        const QRect r = x->geometry(id);
        QVERIFY2(!r.isNull(), qPrintable(id));
        // The dialog shares the caption; the main window is the big one.
        QVERIFY2(!isMainWindow(r),
                 qPrintable(QStringLiteral("main window shown, %1x%2").arg(r.width()).arg(r.height())));
        dialog = id;
    }
    QCOMPARE(ids.size(), 1);
    QVERIFY(app->windows(Form::Settings).isEmpty());
    QVERIFY(app->windows(Form::Help).isEmpty());
    // It waits for the user.
    QVERIFY(!app->process().waitForFinished(300));

    QVERIFY(x->pressKey(dialog, QStringLiteral("Return")));
    QCOMPARE(app->waitForExit(), 1);
    const QString err = QString::fromLocal8Bit(app->standardError());
    QVERIFY2(err.contains(QStringLiteral("tsifrolov: ") + expected + QLatin1Char('\n')), qPrintable(err));
}

// clang-format off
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
// clang-format on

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
    const QString clipPath = folder + QStringLiteral("/Sound/click.mp3");
    QVERIFY(placeClip(clipPath, kind, content));
    QString expected = QStringLiteral("File not found");
    if (kind == ClipKind::File) {
        const Result<DecodedClip> decoded = decodeClip(clipPath);
        QVERIFY2(!decoded.ok(), "the clip decodes");
        expected = decoded.reason();
    }

    const auto app = program(folder);
    QProcessEnvironment env = app->environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.remove(QStringLiteral("DISPLAY"));
    QVERIFY(app->start(copiedProgram(folder), env));
    const int code = app->waitForExit();
    QVERIFY2(code != -1, "the program still runs: it waits for a dialog nobody sees");
    QCOMPARE(code, 1);
    const QString err = QString::fromLocal8Bit(app->standardError());
    QVERIFY2(err.contains(QStringLiteral("tsifrolov: ") + expected + QLatin1Char('\n')), qPrintable(err));
}

// clang-format off
void TestStartup::withoutAScreen_data()
{
    // The display's variables (null: not set), and what the one line says.
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM
    QTest::addColumn<QString>("said");

    QTest::newRow("no display at all")
        << QString() << QString() << QString() << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    QTest::newRow("DISPLAY of no X server") << QStringLiteral(":4093") << QString() << QString()
                                            << QStringLiteral("cannot connect to the X display \":4093\"");
    QTest::newRow("DISPLAY that names no display") << QStringLiteral("nonsense") << QString() << QString()
                                                   << QStringLiteral("X display \"nonsense\"");
    QTest::newRow("X asked for, DISPLAY not set")
        << QString() << QString() << QStringLiteral("xcb") << QStringLiteral("DISPLAY is not set");
    QTest::newRow("a platform that does not exist")
        << QString() << QString() << QStringLiteral("no-such-platform")
        << QStringLiteral("\"no-such-platform\" named by QT_QPA_PLATFORM");
}
// clang-format on

void TestStartup::withoutAScreen()
{
    // Not Qt's abort (status 134) with a paragraph that blames the
    // installation: one line that says what is missing, and status 1.
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, platform);
    QFETCH(QString, said);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("XDG_SESSION_TYPE"));
    const QList<std::pair<QString, QString>> variables{{QStringLiteral("DISPLAY"), display},
                                                       {QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay},
                                                       {QStringLiteral("QT_QPA_PLATFORM"), platform}};
    for (const auto &[name, value] : variables) {
        if (value.isNull())
            env.remove(name);
        else
            env.insert(name, value);
    }

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(builtProgram(), {});
    QVERIFY2(app.waitForFinished(20000), "the program still runs");
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    QVERIFY2(err.startsWith(QStringLiteral("tsifrolov: ")) && err.count(QLatin1Char('\n')) == 1
                 && err.endsWith(QLatin1Char('\n')),
             qPrintable(err));
    QVERIFY2(err.contains(said), qPrintable(err));
    // Nothing was made, nothing written.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".config"))));
}

void TestStartup::goodClipShowsTheMainWindow()
{
    // The same run with the real clip: the check for the main window above
    // does see it when it is there.
    Run run;
    startCopy(run);
    if (QTest::currentTestFailed())
        return;
    const auto &app = run.app;
    const RealProgram::Window main = run.main;
    QCOMPARE(app->waitForWindow(Form::Main, 20000).id, main.id);
    QCOMPARE(app->windows(Form::Main).size(), 1);
    const QRect r = x->geometry(main.id);
    QVERIFY2(isMainWindow(r), qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));

    // The sound libraries wait for the first click that needs them: none are
    // in the process while the window comes up (the decoder was there only
    // while the clip was decoded), and the "1" key brings them; on the
    // tests' dummy driver that is SDL2.
    QVERIFY(QFile::exists(QStringLiteral("/proc/%1/maps").arg(app->process().processId())));
    QVERIFY(!mapsAudio(app->process()));
    QVERIFY(app->click(main, QStringLiteral("Button1")));
    QTRY_VERIFY_WITH_TIMEOUT(mapsSdl(app->process()), 10000);

    QVERIFY(app->click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(app->waitForExit(), 0);
    QVERIFY(!app->standardError().contains("tsifrolov:"));
}

void TestStartup::soundOffLoadsNoAudio()
{
    // A first run switches sound off and ends; the program keeps that.
    Run first;
    startCopy(first);
    if (QTest::currentTestFailed())
        return;
    const QString &folder = first.folder;
    {
        const auto &app = first.app;
        const RealProgram::Window main = first.main;
        const RealProgram::Window settings = app->openSettings(main);
        QCOMPARE(app->windows(Form::Settings).size(), 1);
        QVERIFY(app->click(settings, QStringLiteral("CheckBoxSound")));
        QVERIFY(app->closeWith(settings, QStringLiteral("Button1"))); // "ОК"
        QVERIFY(app->click(main, QStringLiteral("ButtonExit")));
        QCOMPARE(app->waitForExit(), 0);
    }

    // The next run starts with sound off. SDL's disk driver would create its
    // file when the device opens.
    const QString output = folder + QStringLiteral("/out.raw");
    const auto app = program(folder);
    QProcessEnvironment env = app->environment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), output);
    QVERIFY(app->start(copiedProgram(folder), env));
    const RealProgram::Window main = app->mainWindow();
    QVERIFY(!main.isNull());

    // Every key of the pad (Button0 to Button11), the answer button
    // (Button12), the keyboard on a focused key, the help and the settings
    // with their buttons: no click sounds, so none of them wakes the audio.
    for (int key = 0; key <= 12; ++key)
        QVERIFY(app->click(main, QStringLiteral("Button%1").arg(key)));
    QVERIFY(app->click(main, QStringLiteral("Button1")));
    QVERIFY(x->pressKey(main.id, QStringLiteral("space")));
    const RealProgram::Window help = app->openHelp(main);
    QCOMPARE(app->windows(Form::Help).size(), 1);
    QVERIFY(app->closeWith(help, QStringLiteral("Button1"))); // "ОК"
    RealProgram::Window settings = app->openSettings(main);
    QCOMPARE(app->windows(Form::Settings).size(), 1);
    // Two digits, "-", a delay of 1 s.
    for (const char *choice : {"RadioButton2", "RadioButton8", "RadioButton12"})
        QVERIFY(app->click(settings, QLatin1String(choice)));
    QVERIFY(app->closeWith(settings, QStringLiteral("Button2"))); // "Отмена"

    // Switching sound on is silent as well.
    settings = app->openSettings(main);
    QCOMPARE(app->windows(Form::Settings).size(), 1);
    // The pointer rests on the box first, so that what changes on the screen
    // after the click is the click's own doing: the box drawn pressed, then
    // ticked. By the time that shows, and another picture of the window was
    // taken, a device that the press asked for would be loaded.
    const QPoint box = formGeometry(Form::Settings).clickPoint(QStringLiteral("CheckBoxSound"));
    QVERIFY(x->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), settings.id,
                        QString::number(box.x()), QString::number(box.y())})
                .ok());
    const QImage hovered = settledPicture(*x, settings.id);
    QVERIFY(!hovered.isNull());
    QVERIFY(app->click(settings, QStringLiteral("CheckBoxSound")));
    QVERIFY(pictureChanges(*x, settings.id, hovered));
    QVERIFY(!mapsAudio(app->process()));
    QVERIFY(!QFile::exists(output));

    // With the box ticked, "ОК" ticks: the sound is back.
    QVERIFY(app->closeWith(settings, QStringLiteral("Button1")));
    QTRY_VERIFY_WITH_TIMEOUT(mapsSdl(app->process()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(wroteSound(output), 10000);

    QVERIFY(app->click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(app->waitForExit(), 0);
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
    QVERIFY(placeClip(folder + QStringLiteral("/Sound/click.mp3"), ClipKind::File, song.bytes));

    // The disk driver plays in real time, as a sound card does.
    const QString output = folder + QStringLiteral("/out.raw");
    const auto app = program(folder);
    QProcessEnvironment env = app->environment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), output);
    QVERIFY(app->start(copiedProgram(folder), env));
    const RealProgram::Window main = app->mainWindow();
    QVERIFY(!main.isNull());

    QVERIFY(app->click(main, QStringLiteral("Button1")));
    QTRY_VERIFY_WITH_TIMEOUT(wroteSound(output), 10000);
    QElapsedTimer t;
    t.start();
    QVERIFY(app->click(main, QStringLiteral("ButtonExit")));
    const int code = app->waitForExit(40000);
    QVERIFY2(code != -1, "the program did not end on the exit button");
    // Generous: well under a second is usual, the song lasts 30.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("ended %1 ms after the click").arg(t.elapsed())));
    QCOMPARE(code, 0);
}

void TestStartup::helpFontWaitsForTheHelp()
{
    // The help text's serif is drawn nowhere else: the program has no use
    // for it before the help is first shown, and draws the text in it then.
    Run run;
    startCopy(run);
    if (QTest::currentTestFailed())
        return;
    const auto &app = run.app;
    const RealProgram::Window main = run.main;
    // The settings window has no serif either.
    const RealProgram::Window settings = app->openSettings(main);
    QVERIFY(!settings.isNull());
    QVERIFY(app->closeWith(settings, QStringLiteral("Button2")));
    const QSet<QString> before = mappedFonts(app->process());
    QVERIFY(!before.isEmpty());

    const RealProgram::Window help = app->openHelp(main);
    QVERIFY(!help.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(mappedFonts(app->process()).size() > before.size(), 10000);
    const QSet<QString> added = mappedFonts(app->process()) - before;
    QCOMPARE(added.size(), 1);

    QVERIFY(app->closeWith(help, QStringLiteral("Button1")));
    QVERIFY(app->click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(app->waitForExit(), 0);
}

// clang-format off
void TestStartup::windowIcon_data()
{
    QTest::addColumn<QString>("theme");  // the desktop's icon theme; empty: none named
    QTest::addColumn<QList<int>>("themeSides");  // the sizes that theme draws the icon in
    QTest::addColumn<QList<int>>("sides");  // the icon's sizes on the window

    const QList<int> builtIn{16, 24, 32, 48, 64, 128};
    QTest::newRow("no theme named") << QString() << QList<int>() << builtIn;
    QTest::newRow("a theme without the icon") << QStringLiteral("Plain") << QList<int>() << builtIn;
    // A theme may restyle the icon: then its pictures are the window's.
    QTest::newRow("a theme with an icon of its own")
        << QStringLiteral("Restyled") << QList<int>{16, 48} << QList<int>{16, 48};
}
// clang-format on

void TestStartup::windowIcon()
{
    QFETCH(QString, theme);
    QFETCH(QList<int>, themeSides);
    QFETCH(QList<int>, sides);

    Run run;
    startCopy(run, [&](Run &copy, QProcessEnvironment &env) {
        const QString &folder = copy.folder;
        const auto &app = copy.app;
        if (!theme.isEmpty()) {
            // A KDE session names its icon theme in kdeglobals; the theme, which
            // falls back to hicolor, lives in the user's data folder.
            QVERIFY(QDir().mkpath(app->configDir()));
            QFile globals(app->configDir() + QStringLiteral("/kdeglobals"));
            QVERIFY(globals.open(QIODevice::WriteOnly));
            globals.write(QStringLiteral("[Icons]\nTheme=%1\n").arg(theme).toUtf8());
            globals.close();
            const QString themeDir = folder + QStringLiteral("/data/icons/") + theme;
            QStringList folders;
            QString sections;
            for (const int side : {16, 48}) {
                const QString sub = QStringLiteral("%1x%1/apps").arg(side);
                folders << sub;
                sections += QStringLiteral("\n[%1]\nSize=%2\nType=Fixed\n").arg(sub).arg(side);
                QVERIFY(QDir().mkpath(themeDir + QLatin1Char('/') + sub));
            }
            QFile index(themeDir + QStringLiteral("/index.theme"));
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write(QStringLiteral("[Icon Theme]\nName=%1\nInherits=hicolor\nDirectories=%2\n%3")
                            .arg(theme, folders.join(QLatin1Char(',')), sections)
                            .toUtf8());
            index.close();
            // The program's own pictures will do: the sizes tell whose they are.
            for (const int side : themeSides) {
                const QString name = QStringLiteral("%1x%1/apps/io.github.tsifrolov.Tsifrolov.png").arg(side);
                QVERIFY(QFile::copy(
                    QStringLiteral(TSIFROLOV_SOURCE_DIR "/data/icons/%1x%1/io.github.tsifrolov.Tsifrolov.png")
                        .arg(side),
                    themeDir + QLatin1Char('/') + name));
            }
            env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
            env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
        }
    });
    if (QTest::currentTestFailed())
        return;
    const auto &app = run.app;
    const RealProgram::Window main = run.main;
    QTRY_VERIFY_WITH_TIMEOUT(!iconSides(*x, main.id).isEmpty(), 10000);
    QList<int> shown = iconSides(*x, main.id);
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, sides);
    if (themeSides.isEmpty()) {
        // The renderings built into the program are read as PNG, without any
        // of Qt's image plugins, which a reader left to guess loads and asks
        // first, and the help window gets them when it is first shown.
        QVERIFY(!mapsOf(app->process()).contains("/imageformats/"));
        const RealProgram::Window help = app->openHelp(main);
        QVERIFY(!help.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(iconSides(*x, help.id), sides, 10000);
        QVERIFY(!mapsOf(app->process()).contains("/imageformats/"));
        QVERIFY(app->closeWith(help, QStringLiteral("Button1")));
    }
    QVERIFY(app->click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(app->waitForExit(), 0);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
