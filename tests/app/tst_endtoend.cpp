// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program on an X server of its own, driven by clicks as a user
// drives it: it starts, ends on "выход" with the other windows open, and
// keeps confirmed settings across a kill and across a cancelled visit.

#include "XvfbDisplay.h"

#include "StateFormat.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Points inside controls, relative to their window's client area.
const QPoint settingsButton(115, 15);   // "Цифролов", top panel
const QPoint helpButton(815, 530);      // "справка", bottom panel
const QPoint exitButton(935, 530);      // "выход", bottom panel
QPoint radioAt(int x, int y) { return {x + 8, y + 25}; }
const QPoint digits2 = radioAt(145, 126);
const QPoint digits5 = radioAt(390, 126);
const QPoint opMinus = radioAt(145, 222);
const QPoint opDivide = radioAt(308, 222);
const QPoint delay3 = radioAt(308, 326);
const QPoint delay10 = radioAt(472, 326);
const QPoint soundBox(48, 416);
const QPoint okButton(108, 492);
const QPoint cancelButton(316, 492);

struct Choices
{
    int digits = 0;    // 1..6, 0: none marked
    int operation = 0; // radio number 7..10
    int delay = 0;     // radio number 11..16
    bool sound = false;
    bool operator==(const Choices &) const = default;
};

char *toString(const Choices &c)
{
    return qstrdup(QByteArray("digits ") + QByteArray::number(c.digits) + " operation "
                   + QByteArray::number(c.operation) + " delay " + QByteArray::number(c.delay)
                   + " sound " + (c.sound ? "on" : "off"));
}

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

private:
    QString stateFile() const { return home->path() + QStringLiteral("/config/~tsifrolov_FM_TForm2_Form2.TMP"); }
    QString start();
    QString openSettings(const QString &main);
    // Raised first: with no window manager, the settings window centred on
    // the screen would otherwise take clicks meant for the main window.
    bool click(const QString &window, QPoint at)
    {
        return x->xdotool({QStringLiteral("windowraise"), window}).ok() && x->click(window, at.x(), at.y());
    }
    int waitForExit();
    Choices storedChoices() const;
    bool waitForStateFile(const QByteArray &differentFrom) const;
    void startAndExitExpecting(const Choices &restored);

    std::unique_ptr<XvfbDisplay> x;
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QProcess> app;
};

void TestEndToEnd::init()
{
    x = std::make_unique<XvfbDisplay>();
    QVERIFY2(x->isRunning(), qPrintable(x->errorString()));
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
}

void TestEndToEnd::cleanup()
{
    if (app && app->state() != QProcess::NotRunning) {
        app->kill();
        app->waitForFinished(3000);
    }
    app.reset();
    x.reset();
    home.reset();
}

// Starts the program with the test's own home; returns the main window.
QString TestEndToEnd::start()
{
    QProcessEnvironment env = x->environment();
    env.insert(QStringLiteral("HOME"), home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home->path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    app = std::make_unique<QProcess>();
    app->setProcessEnvironment(env);
    app->start(QStringLiteral(TSIFROLOV_BINARY), {});
    if (!app->waitForStarted(10000))
        return {};
    const QStringList ids = x->waitForWindows(QStringLiteral("^Цифролов$"));
    for (const QString &id : ids)
        if (x->geometry(id).size() == QSize(1000, 550))
            return id;
    qWarning() << "no main window" << ids << app->readAllStandardError();
    return {};
}

QString TestEndToEnd::openSettings(const QString &main)
{
    if (!click(main, settingsButton))
        return {};
    const QStringList ids = x->waitForWindows(QStringLiteral("^Настройки$"));
    return ids.isEmpty() ? QString() : ids.first();
}

int TestEndToEnd::waitForExit()
{
    if (!app->waitForFinished(10000))
        return -1;
    const int code = app->exitStatus() == QProcess::NormalExit ? app->exitCode() : -2;
    if (code != 0)
        qWarning().noquote() << "the program's stderr:\n" << app->readAllStandardError();
    return code;
}

Choices TestEndToEnd::storedChoices() const
{
    QFile f(stateFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject state = stateformat::decodeBlock(f.readAll());
    auto marked = [&](int n) {
        return state.value(QStringLiteral("RadioButton%1").arg(n)).toObject().value(QLatin1String("data")).toBool();
    };
    Choices c;
    for (int n = 16; n >= 1; --n) {
        if (!marked(n))
            continue;
        if (n <= 6)
            c.digits = n;
        else if (n <= 10)
            c.operation = n;
        else
            c.delay = n;
    }
    c.sound = state.value(QLatin1String("CheckBoxSound")).toObject().value(QLatin1String("data")).toBool();
    return c;
}

bool TestEndToEnd::waitForStateFile(const QByteArray &differentFrom) const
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

// A new start, "ОК" on the settings as they came up, which writes them at
// once (so the file then tells what the start restored), and a normal exit.
void TestEndToEnd::startAndExitExpecting(const Choices &restored)
{
    const QString main = start();
    QVERIFY(!main.isEmpty());
    QVERIFY(QFile::remove(stateFile()));
    const QString settings = openSettings(main);
    QVERIFY(!settings.isEmpty());
    QVERIFY(click(settings, okButton));
    QVERIFY(waitForStateFile({}));
    QCOMPARE(storedChoices(), restored);
    QVERIFY(click(main, exitButton));
    QCOMPARE(waitForExit(), 0);
    QCOMPARE(storedChoices(), restored);
}

void TestEndToEnd::startsAndEndsOnExit()
{
    const QString main = start();
    QVERIFY(!main.isEmpty());
    QVERIFY(!openSettings(main).isEmpty());
    QVERIFY(click(main, helpButton));
    QVERIFY(!x->waitForWindows(QStringLiteral("^Краткая справка$")).isEmpty());
    QVERIFY(click(main, exitButton));
    QCOMPARE(waitForExit(), 0);
    // A first normal exit keeps the designed choices.
    QCOMPARE(storedChoices(), (Choices{3, 7, 11, true}));
}

void TestEndToEnd::confirmedChoicesSurviveAKill()
{
    const QString main = start();
    QVERIFY(!main.isEmpty());
    const QString settings = openSettings(main);
    QVERIFY(!settings.isEmpty());
    for (QPoint p : {digits5, opMinus, delay10, soundBox})
        QVERIFY(click(settings, p));
    QVERIFY(click(settings, okButton));
    QVERIFY(waitForStateFile({}));

    app->kill(); // SIGKILL: no shutdown code runs
    QVERIFY(app->waitForFinished(5000));
    const Choices confirmed{5, 8, 16, false};
    QCOMPARE(storedChoices(), confirmed);

    startAndExitExpecting(confirmed);
}

void TestEndToEnd::cancelledChoicesAreNotKept()
{
    const QString main = start();
    QVERIFY(!main.isEmpty());
    QString settings = openSettings(main);
    QVERIFY(!settings.isEmpty());
    for (QPoint p : {digits2, opDivide, delay3})
        QVERIFY(click(settings, p));
    QVERIFY(click(settings, okButton));
    QVERIFY(waitForStateFile({}));
    const Choices confirmed{2, 10, 14, true};
    QCOMPARE(storedChoices(), confirmed);

    settings = openSettings(main);
    QVERIFY(!settings.isEmpty());
    for (QPoint p : {digits5, opMinus, delay10, soundBox})
        QVERIFY(click(settings, p));
    QVERIFY(click(settings, cancelButton));
    QVERIFY(click(main, exitButton));
    QCOMPARE(waitForExit(), 0);
    QCOMPARE(storedChoices(), confirmed);

    startAndExitExpecting(confirmed);
}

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

void TestEndToEnd::onlyConfirmedChoicesOutliveTheEnd()
{
    QFETCH(int, signal);
    const QString main = start();
    QVERIFY(!main.isEmpty());
    QString settings = openSettings(main);
    QVERIFY(!settings.isEmpty());
    for (QPoint p : {digits5, opMinus, soundBox})
        QVERIFY(click(settings, p));
    QVERIFY(click(settings, okButton));
    QVERIFY(waitForStateFile({}));
    const Choices confirmed{5, 8, 11, false};
    QCOMPARE(storedChoices(), confirmed);

    settings = openSettings(main);
    QVERIFY(!settings.isEmpty());
    for (QPoint p : {digits2, opDivide, delay10, soundBox})
        QVERIFY(click(settings, p));
    // The file may be written only at the end; give the clicks time to land.
    QTest::qWait(300);
    if (signal == 0)
        QVERIFY(click(main, exitButton));
    else
        QVERIFY(::kill(pid_t(app->processId()), signal) == 0);
    // Through the normal way out: a clean exit, not death by the signal.
    QCOMPARE(waitForExit(), 0);
    QCOMPARE(storedChoices(), confirmed);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
