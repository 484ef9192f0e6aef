// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The installed tree as a desktop runs it: `cmake --install` into a folder of
// the test's own, then the program reached through the relative link in bin/,
// from another working directory, on an X server of the test's own, with a
// home of its own.

#include "XvfbDisplay.h"

#include "StateFormat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

const QString appId = QStringLiteral(TSIFROLOV_APP_ID);

// Installed paths, relative to the prefix.
const QString binLink = QStringLiteral(TSIFROLOV_BINDIR "/tsifrolov");
const QString privateDir = QStringLiteral(TSIFROLOV_LIBDIR "/tsifrolov");
const QString program = privateDir + QStringLiteral("/tsifrolov");
const QString soundDir = privateDir + QStringLiteral("/Sound");
const QString desktopFile = QStringLiteral(TSIFROLOV_DATADIR "/applications/") + appId + QStringLiteral(".desktop");

QString sourcePath(const QString &relative)
{
    return QStringLiteral(TSIFROLOV_SOURCE_DIR "/") + relative;
}

// Installed file -> the source it must be a copy of.
QList<std::pair<QString, QString>> installedCopies()
{
    const QString share = QStringLiteral(TSIFROLOV_DATADIR "/");
    const QString icons = share + QStringLiteral("icons/hicolor/");
    QList<std::pair<QString, QString>> copies{
        {soundDir + QStringLiteral("/click.mp3"), sourcePath(QStringLiteral("Sound/click.mp3"))},
        {desktopFile, sourcePath(QStringLiteral("data/") + appId + QStringLiteral(".desktop"))},
        {share + QStringLiteral("metainfo/") + appId + QStringLiteral(".metainfo.xml"),
         sourcePath(QStringLiteral("data/") + appId + QStringLiteral(".metainfo.xml"))},
        {icons + QStringLiteral("scalable/apps/") + appId + QStringLiteral(".svg"),
         sourcePath(QStringLiteral("data/") + appId + QStringLiteral(".svg"))},
    };
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1x%1/").arg(size);
        copies.append({icons + dir + QStringLiteral("apps/") + appId + QStringLiteral(".png"),
                       sourcePath(QStringLiteral("data/icons/") + dir + appId + QStringLiteral(".png"))});
    }
    return copies;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of a symbolic link as stored, not resolved.
QString linkText(const QString &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, int(n)));
}

XvfbDisplay::Run runTool(const QString &tool, const QStringList &args,
                         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                         int timeoutMs = 60000)
{
    return XvfbDisplay::run(tool, args, env, timeoutMs);
}

// Points inside controls, relative to the main window.
const QPoint settingsButton(115, 15);  // "Цифролов", top panel
const QPoint helpButton(815, 530);     // "справка", bottom panel
const QPoint exitButton(935, 530);     // "выход", bottom panel
const QPoint clearKey(597, 452);       // "X"
const QPoint answerButton(272, 452);   // "Дать ответ"
QPoint digitKey(int d)
{
    if (d == 0)
        return {717, 452};
    return {597 + 120 * ((d - 1) % 3), 94 + 120 * ((d - 1) / 3)};
}
// A strip of the answer button left of its text, and the errors count.
const QRect answerFace(12, 410, 8, 80);
const QRect errorsLabel(411, 4, 131, 23);
// In the settings window.
const QPoint oneDigit(72, 151);
const QPoint subtraction(153, 247);
const QPoint okButton(108, 492);

// The answer button's tint, told apart by the balance of its colour: Fusion
// lightens a hovered or pressed button, so levels alone do not tell.
enum class Tint { Other, Yellow, Red, Green };

QColor faceColour(const QImage &shot)
{
    qint64 r = 0, g = 0, b = 0;
    for (int y = answerFace.top(); y <= answerFace.bottom(); ++y)
        for (int x = answerFace.left(); x <= answerFace.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    const qint64 n = qint64(answerFace.width()) * answerFace.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

Tint tintOf(const QColor &c)
{
    const int r = c.red(), g = c.green(), b = c.blue();
    if (g > r + 40 && g > b + 40)
        return Tint::Green;
    if (r > g + 60 && r > b + 60)
        return Tint::Red;
    if (r > b + 80 && g > b + 80 && qAbs(r - g) < 40)
        return Tint::Yellow;
    return Tint::Other;
}

} // namespace

class TestInstalled : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installedTree_data();
    void installedTree();
    void runsThroughTheLinkAndSolvesAProblem();
    void aClipBesideTheLinkIsNotTaken();

private:
    bool install(const QString &prefix, const QString &destDir = {});
    // Starts the program through the prefix's link, from another folder.
    void start(const QString &prefix);
    QString mainWindow();
    bool click(const QString &window, QPoint at)
    {
        // Raised first: with no window manager, the settings and help windows
        // centred on the screen would otherwise cover the main window.
        return x->xdotool({QStringLiteral("windowraise"), window}).ok() && x->click(window, at.x(), at.y());
    }
    QImage grab(const QString &window) const;
    int waitForExit();
    QString stateFile() const { return tmp->path() + QStringLiteral("/home/config/~tsifrolov_FM_TForm2_Form2.TMP"); }

    std::unique_ptr<XvfbDisplay> x;
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<QProcess> app;
};

void TestInstalled::init()
{
    x = std::make_unique<XvfbDisplay>();
    QVERIFY2(x->isRunning(), qPrintable(x->errorString()));
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
}

void TestInstalled::cleanup()
{
    if (app && app->state() != QProcess::NotRunning) {
        app->kill();
        app->waitForFinished(3000);
    }
    app.reset();
    x.reset();
    tmp.reset();
}

bool TestInstalled::install(const QString &prefix, const QString &destDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DESTDIR"));
    if (!destDir.isEmpty())
        env.insert(QStringLiteral("DESTDIR"), destDir);
    const XvfbDisplay::Run r = runTool(QStringLiteral(TSIFROLOV_CMAKE),
                                       {QStringLiteral("--install"), QStringLiteral(TSIFROLOV_BUILD_DIR),
                                        QStringLiteral("--prefix"), prefix},
                                       env);
    if (!r.ok())
        qWarning().noquote() << "cmake --install failed:" << r.out << r.err;
    return r.ok();
}

void TestInstalled::start(const QString &prefix)
{
    const QString elsewhere = tmp->path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QProcessEnvironment env = x->environment();
    env.insert(QStringLiteral("HOME"), tmp->path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp->path() + QStringLiteral("/home/config"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    app = std::make_unique<QProcess>();
    app->setProcessEnvironment(env);
    app->setWorkingDirectory(elsewhere);
    app->start(prefix + QLatin1Char('/') + binLink, {});
}

QString TestInstalled::mainWindow()
{
    if (!app->waitForStarted(10000))
        return {};
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        for (const QString &id : x->windows(QStringLiteral("^Цифролов$")))
            if (x->geometry(id).size() == QSize(1000, 550))
                return id;
        QThread::msleep(100);
    }
    qWarning() << "no main window" << app->readAllStandardError();
    return {};
}

QImage TestInstalled::grab(const QString &window) const
{
    const XvfbDisplay::Run r = runTool(QStringLiteral("import"),
                                       {QStringLiteral("-silent"), QStringLiteral("-window"), window,
                                        QStringLiteral("png:-")},
                                       x->environment(), 10000);
    return r.ok() ? QImage::fromData(r.out, "PNG") : QImage();
}

int TestInstalled::waitForExit()
{
    if (!app->waitForFinished(10000))
        return -1;
    return app->exitStatus() == QProcess::NormalExit ? app->exitCode() : -2;
}

void TestInstalled::installedTree_data()
{
    QTest::addColumn<bool>("staged");
    QTest::newRow("prefix") << false;
    QTest::newRow("DESTDIR") << true;
}

void TestInstalled::installedTree()
{
    QFETCH(bool, staged);

    QString root;
    if (staged) {
        const QString destDir = tmp->path() + QStringLiteral("/stage");
        QVERIFY(install(QStringLiteral("/usr"), destDir));
        root = destDir + QStringLiteral("/usr");
    } else {
        root = tmp->path() + QStringLiteral("/usr");
        QVERIFY(install(root));
    }
    const QString at = root + QLatin1Char('/');

    const QFileInfo real(at + program);
    QVERIFY2(real.isFile() && !real.isSymLink() && real.isExecutable(), qPrintable(real.filePath()));
    for (const auto &[installed, source] : installedCopies()) {
        const QByteArray expected = contents(source);
        QVERIFY2(!expected.isEmpty(), qPrintable(source));
        QVERIFY2(contents(at + installed) == expected, qPrintable(installed));
    }

    // bin/ holds the link alone; relative, so the tree works wherever it lands.
    const QFileInfo link(at + binLink);
    QVERIFY(link.isSymLink());
    const QString text = linkText(link.filePath());
    QVERIFY2(!text.isEmpty() && QDir::isRelativePath(text), qPrintable(text));
    QCOMPARE(link.canonicalFilePath(), real.canonicalFilePath());
    QCOMPARE(link.dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("tsifrolov")});

    // An uninstall by the manifest removes the link too.
    const QStringList manifest = QString::fromUtf8(contents(QStringLiteral(TSIFROLOV_BUILD_DIR "/install_manifest.txt")))
                                     .split(QLatin1Char('\n'));
    QVERIFY(manifest.contains(link.filePath()));

    // The metainfo, the .desktop file and the icon as installed belong together.
    const XvfbDisplay::Run check = runTool(QStringLiteral("appstreamcli"),
                                           {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                                            QStringLiteral("--pedantic"), root});
    const QString report = QString::fromUtf8(check.out + check.err);
    QVERIFY2(check.ok(), qPrintable(report));
    QVERIFY2(!report.contains(QRegularExpression(QStringLiteral("^\\s*[EW]: "),
                                                 QRegularExpression::MultilineOption)),
             qPrintable(report));
}

void TestInstalled::runsThroughTheLinkAndSolvesAProblem()
{
    // Installed, then moved as a whole: nothing in it may point back.
    const QString staged = tmp->path() + QStringLiteral("/staged");
    const QString root = tmp->path() + QStringLiteral("/moved");
    QVERIFY(install(staged));
    QVERIFY(QDir().rename(staged, root));

    start(root);
    const QString main = mainWindow();
    QVERIFY(!main.isEmpty());

    // The desktop matches the window to the .desktop file by its class.
    QString wmClass;
    for (const QByteArray &line : contents(root + QLatin1Char('/') + desktopFile).split('\n'))
        if (line.startsWith("StartupWMClass="))
            wmClass = QString::fromUtf8(line.mid(int(qstrlen("StartupWMClass="))));
    QVERIFY(!wmClass.isEmpty());
    const XvfbDisplay::Run cls = runTool(QStringLiteral("xprop"),
                                         {QStringLiteral("-id"), main, QStringLiteral("WM_CLASS")},
                                         x->environment(), 5000);
    QVERIFY(cls.ok());
    QVERIFY2(cls.out.trimmed().endsWith(", \"" + wmClass.toUtf8() + '"'), cls.out.constData());
    // The icon comes a moment after the window's first paint.
    XvfbDisplay::Run icon;
    QElapsedTimer iconWait;
    iconWait.start();
    do {
        icon = runTool(QStringLiteral("xprop"),
                       {QStringLiteral("-len"), QStringLiteral("8"), QStringLiteral("-id"), main,
                        QStringLiteral("_NET_WM_ICON")},
                       x->environment(), 5000);
        if (icon.ok() && icon.out.contains("Icon ("))
            break;
        QThread::msleep(100);
    } while (iconWait.elapsed() < 5000);
    QVERIFY2(icon.ok() && icon.out.contains("Icon ("), icon.out.constData());

    // One-digit subtraction: every answer is a single key, 0 to 8.
    QVERIFY(click(main, settingsButton));
    const QStringList settings = x->waitForWindows(QStringLiteral("^Настройки$"));
    QVERIFY(!settings.isEmpty());
    for (QPoint p : {oneDigit, subtraction, okButton})
        QVERIFY(click(settings.first(), p));
    QTRY_VERIFY_WITH_TIMEOUT(x->windows(QStringLiteral("^Настройки$")).isEmpty(), 5000);

    QVERIFY(click(main, helpButton));
    QVERIFY(!x->waitForWindows(QStringLiteral("^Краткая справка$")).isEmpty());

    // The numbers cannot be read from outside; the answers are tried in turn.
    // Each new wrong one changes the errors count and leaves the button red;
    // the right one turns it green.
    int solvedWith = -1;
    for (int d = 0; d <= 8 && solvedWith < 0; ++d) {
        QVERIFY(click(main, clearKey));
        QVERIFY(click(main, digitKey(d)));
        const QImage before = grab(main);
        QVERIFY(!before.isNull());
        const QColor was = faceColour(before);
        QVERIFY2(tintOf(was) == (d == 0 ? Tint::Yellow : Tint::Red), qPrintable(was.name()));
        QVERIFY(click(main, answerButton));

        const QDeadlineTimer deadline(5000);
        for (;;) {
            const QImage after = grab(main);
            QVERIFY(!after.isNull());
            const QColor now = faceColour(after);
            if (tintOf(now) == Tint::Green) {
                solvedWith = d;
                break;
            }
            if (after.copy(errorsLabel) != before.copy(errorsLabel) && tintOf(now) == Tint::Red)
                break;
            QVERIFY2(!deadline.hasExpired(),
                     qPrintable(QStringLiteral("no verdict on %1: button %2").arg(d).arg(now.name())));
            QThread::msleep(50);
        }
    }
    QVERIFY2(solvedWith >= 0, "no answer from 0 to 8 was right");

    // The confirmed settings were written on "ОК"; the exit has nothing new
    // to store and leaves them as they are.
    const QByteArray confirmed = contents(stateFile());
    QVERIFY(!confirmed.isEmpty());
    QVERIFY(click(main, exitButton));
    QCOMPARE(waitForExit(), 0);
    QCOMPARE(contents(stateFile()), confirmed);
    const QJsonObject state = stateformat::decodeBlock(confirmed);
    auto marked = [&](int n) {
        return state.value(QStringLiteral("RadioButton%1").arg(n)).toObject().value(QLatin1String("data")).toBool();
    };
    QVERIFY(marked(1));
    QVERIFY(marked(8));
}

void TestInstalled::aClipBesideTheLinkIsNotTaken()
{
    // The program looks beside its resolved self: with the private Sound
    // folder gone it refuses to start, though bin/ now has a good clip.
    const QString root = tmp->path() + QStringLiteral("/usr");
    QVERIFY(install(root));
    QVERIFY(QDir(root + QLatin1Char('/') + soundDir).removeRecursively());
    const QString besideLink = root + QStringLiteral("/" TSIFROLOV_BINDIR "/Sound");
    QVERIFY(QDir().mkpath(besideLink));
    QVERIFY(QFile::copy(sourcePath(QStringLiteral("Sound/click.mp3")), besideLink + QStringLiteral("/click.mp3")));

    start(root);
    QVERIFY2(app->waitForStarted(10000), qPrintable(app->errorString()));
    const QStringList ids = x->waitForWindows(QStringLiteral("^Цифролов$"), 20000);
    QCOMPARE(ids.size(), 1);
    // The error dialog shares the caption; the main window is far larger.
    QVERIFY(x->geometry(ids.first()).width() < 1000);
    QVERIFY(x->pressKey(ids.first(), QStringLiteral("Return")));
    QCOMPARE(waitForExit(), 1);
    const QByteArray err = app->readAllStandardError();
    QVERIFY2(err.contains("tsifrolov: File not found\n"), err.constData());
}

QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
