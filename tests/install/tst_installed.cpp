// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The installed tree as a desktop runs it: `cmake --install` into a folder of
// the test's own, then the program reached through the relative link in bin/,
// from another working directory, on an X server of the test's own, with a
// home of its own.

#include "RealProgram.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <unistd.h>

namespace {

const QString appId = QStringLiteral(TSIFROLOV_APP_ID);

// Installed paths, relative to the prefix.
const QString binLink = QStringLiteral(TSIFROLOV_BINDIR "/tsifrolov");
const QString privateDir = QStringLiteral(TSIFROLOV_LIBDIR "/tsifrolov");
const QString program = privateDir + QStringLiteral("/tsifrolov");
const QString soundDir = privateDir + QStringLiteral("/Sound");
const QString desktopFile =
    QStringLiteral(TSIFROLOV_DATADIR "/applications/") + appId + QStringLiteral(".desktop");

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

// A strip of the answer button left of its text, and the errors count.
QRect answerFace()
{
    const QRect button = formGeometry(Form::Main).rect(QStringLiteral("Button12"));
    return {button.left() + 4, button.top() + 8, 8, button.height() - 20};
}
QRect errorsLabel()
{
    return formGeometry(Form::Main).rect(QStringLiteral("LabelEr"));
}

// The answer button's tint, told apart by the balance of its colour: Fusion
// lightens a hovered or pressed button, so levels alone do not tell.
enum class Tint { Other, Yellow, Red, Green };

QColor faceColour(const QImage &shot)
{
    const QRect face = answerFace();
    qint64 r = 0, g = 0, b = 0;
    for (int y = face.top(); y <= face.bottom(); ++y)
        for (int x = face.left(); x <= face.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    const qint64 n = qint64(face.width()) * face.height();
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
    bool start(const QString &prefix);
    QImage grab(const RealProgram::Window &window) const;

    std::unique_ptr<XvfbDisplay> x;
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<RealProgram> app;
};

void TestInstalled::init()
{
    x = std::make_unique<XvfbDisplay>();
    QVERIFY2(x->isRunning(), qPrintable(x->errorString()));
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    app = std::make_unique<RealProgram>(*x, tmp->path() + QStringLiteral("/home"));
}

void TestInstalled::cleanup()
{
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

bool TestInstalled::start(const QString &prefix)
{
    const QString elsewhere = tmp->path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    return app->start(prefix + QLatin1Char('/') + binLink, app->environment(), elsewhere);
}

QImage TestInstalled::grab(const RealProgram::Window &window) const
{
    const XvfbDisplay::Run r =
        runTool(QStringLiteral("import"),
                {QStringLiteral("-silent"), QStringLiteral("-window"), window.id, QStringLiteral("png:-")},
                x->environment(), 10000);
    return r.ok() ? QImage::fromData(r.out, "PNG") : QImage();
}

// clang-format off
void TestInstalled::installedTree_data()
{
    QTest::addColumn<bool>("staged");
    QTest::newRow("prefix") << false;
    QTest::newRow("DESTDIR") << true;
}
// clang-format on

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
    const QStringList manifest =
        QString::fromUtf8(contents(QStringLiteral(TSIFROLOV_BUILD_DIR "/install_manifest.txt")))
            .split(QLatin1Char('\n'));
    QVERIFY(manifest.contains(link.filePath()));

    // The metainfo, the .desktop file and the icon as installed belong together.
    const XvfbDisplay::Run check =
        runTool(QStringLiteral("appstreamcli"), {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                                                 QStringLiteral("--pedantic"), root});
    const QString report = QString::fromUtf8(check.out + check.err);
    QVERIFY2(check.ok(), qPrintable(report));
    QVERIFY2(!report.contains(
                 QRegularExpression(QStringLiteral("^\\s*[EW]: "), QRegularExpression::MultilineOption)),
             qPrintable(report));
}

void TestInstalled::runsThroughTheLinkAndSolvesAProblem()
{
    // Installed, then moved as a whole: nothing in it may point back.
    const QString staged = tmp->path() + QStringLiteral("/staged");
    const QString root = tmp->path() + QStringLiteral("/moved");
    QVERIFY(install(staged));
    QVERIFY(QDir().rename(staged, root));

    QVERIFY(start(root));
    const RealProgram::Window main = app->mainWindow();
    QVERIFY(!main.isNull());

    // The desktop matches the window to the .desktop file by its class.
    QString wmClass;
    for (const QByteArray &line : contents(root + QLatin1Char('/') + desktopFile).split('\n'))
        if (line.startsWith("StartupWMClass="))
            wmClass = QString::fromUtf8(line.mid(int(qstrlen("StartupWMClass="))));
    QVERIFY(!wmClass.isEmpty());
    const XvfbDisplay::Run cls =
        runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), main.id, QStringLiteral("WM_CLASS")},
                x->environment(), 5000);
    QVERIFY(cls.ok());
    QVERIFY2(cls.out.trimmed().endsWith(", \"" + wmClass.toUtf8() + '"'), cls.out.constData());
    // The icon comes a moment after the window's first paint.
    XvfbDisplay::Run icon;
    QElapsedTimer iconWait;
    iconWait.start();
    do {
        icon = runTool(QStringLiteral("xprop"),
                       {QStringLiteral("-len"), QStringLiteral("8"), QStringLiteral("-id"), main.id,
                        QStringLiteral("_NET_WM_ICON")},
                       x->environment(), 5000);
        if (icon.ok() && icon.out.contains("Icon ("))
            break;
        QThread::msleep(100);
    } while (iconWait.elapsed() < 5000);
    QVERIFY2(icon.ok() && icon.out.contains("Icon ("), icon.out.constData());

    // One-digit subtraction: every answer is a single key, 0 to 8.
    const RealProgram::Window settings = app->openSettings(main);
    QVERIFY(!settings.isNull());
    // One digit, "-", "ОК".
    for (const char *control : {"RadioButton1", "RadioButton8", "Button1"})
        QVERIFY(app->click(settings, QLatin1String(control)));
    QTRY_VERIFY_WITH_TIMEOUT(app->windows(Form::Settings).isEmpty(), 5000);

    QVERIFY(!app->openHelp(main).isNull());

    // The numbers cannot be read from outside; the answers are tried in turn.
    // Each new wrong one changes the errors count and leaves the button red;
    // the right one turns it green.
    int solvedWith = -1;
    for (int d = 0; d <= 8 && solvedWith < 0; ++d) {
        QVERIFY(app->click(main, QStringLiteral("Button10"))); // "X"
        QVERIFY(app->click(main, QStringLiteral("Button%1").arg(d)));
        const QImage before = grab(main);
        QVERIFY(!before.isNull());
        const QColor was = faceColour(before);
        QVERIFY2(tintOf(was) == (d == 0 ? Tint::Yellow : Tint::Red), qPrintable(was.name()));
        QVERIFY(app->click(main, QStringLiteral("Button12"))); // "Дать ответ"

        const QDeadlineTimer deadline(5000);
        for (;;) {
            const QImage after = grab(main);
            QVERIFY(!after.isNull());
            const QColor now = faceColour(after);
            if (tintOf(now) == Tint::Green) {
                solvedWith = d;
                break;
            }
            if (after.copy(errorsLabel()) != before.copy(errorsLabel()) && tintOf(now) == Tint::Red)
                break;
            QVERIFY2(!deadline.hasExpired(),
                     qPrintable(QStringLiteral("no verdict on %1: button %2").arg(d).arg(now.name())));
            QThread::msleep(50);
        }
    }
    QVERIFY2(solvedWith >= 0, "no answer from 0 to 8 was right");

    // The confirmed settings were written on "ОК"; the exit has nothing new
    // to store and leaves them as they are.
    const QByteArray confirmed = app->stateBytes();
    QVERIFY(!confirmed.isEmpty());
    QVERIFY(app->click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(app->waitForExit(), 0);
    QCOMPARE(app->stateBytes(), confirmed);
    const QJsonObject state = stateformat::decodeBlock(confirmed).value();
    QVERIFY(storedData(state, QStringLiteral("RadioButton1")).toBool());
    QVERIFY(storedData(state, QStringLiteral("RadioButton8")).toBool());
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
    QVERIFY(QFile::copy(sourcePath(QStringLiteral("Sound/click.mp3")),
                        besideLink + QStringLiteral("/click.mp3")));

    QVERIFY(start(root));
    const RealProgram::Window dialog = app->waitForWindow(Form::Main, 20000);
    QCOMPARE(app->windows(Form::Main).size(), 1);
    // The error dialog shares the caption; the main window is far larger.
    QVERIFY(x->geometry(dialog.id).width() < formGeometry(Form::Main).size().width());
    QVERIFY(x->pressKey(dialog.id, QStringLiteral("Return")));
    QCOMPARE(app->waitForExit(), 1);
    const QByteArray err = app->standardError();
    QVERIFY2(err.contains("tsifrolov: File not found\n"), err.constData());
}

QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
