// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up with the real program, a copy of it in a folder of its own whose
// Sound folder holds a missing, unplayable or good clip. It runs on an X
// server of the test's own, since the error dialog is modal and would wait
// for a user on the offscreen platform.

#include "ClipFiles.h"
#include "SdlClickPlayer.h"
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badClip_data();
    void badClip();
    void goodClipShowsTheMainWindow();

private:
    // A folder holding a copy of the program, and the clip path in it.
    QString installCopy(QTemporaryDir &dir);
    void start(QProcess &app, const QString &folder);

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

void TestStartup::start(QProcess &app, const QString &folder)
{
    QProcessEnvironment env = x->environment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/home/.config"));
    app.setProcessEnvironment(env);
    app.start(folder + QStringLiteral("/tsifrolov"), QStringList());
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
    const QString maps = QStringLiteral("/proc/%1/maps").arg(app.processId());
    auto mapsSdl = [&maps] {
        QFile f(maps);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("libSDL2");
    };
    QVERIFY(QFile::exists(maps));
    QVERIFY(!mapsSdl());
    QVERIFY(x->click(ids.first(), 597, 94));
    QTRY_VERIFY_WITH_TIMEOUT(mapsSdl(), 10000);

    // "выход" sits at the bottom right.
    const QPoint exitButton(r.width() - 117 + 52, r.height() - 38 + 18);
    QVERIFY(x->click(ids.first(), exitButton.x(), exitButton.y()));
    QVERIFY2(app.waitForFinished(10000), "the program did not end on the exit button");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(!app.readAllStandardError().contains("tsifrolov:"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
