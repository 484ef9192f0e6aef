// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Which clicks tick, how often, and at which moment of their handler: the
// three windows run with a player that only counts and, at each play, takes
// a snapshot of whatever the case wants to see at that instant.

#include "../common/StoredState.h"
#include "WindowsFixture.h"
#include "SaveStateHelper.h"
#include "StateFormat.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRadioButton>
#include <QStandardPaths>

#include <functional>
#include <stdexcept>

namespace {

struct Recorder
{
    int opens = 0;
    QString openedPath;
    QString titleAtOpen;
    int plays = 0;
    std::function<void()> onPlay;
};

class RecordingPlayer : public ClickPlayer
{
public:
    explicit RecordingPlayer(Recorder &r)
        : rec(r)
    {
    }
    void play() override
    {
        ++rec.plays;
        if (rec.onPlay)
            rec.onPlay();
    }

private:
    Recorder &rec;
};

Recorder rec;

// What a case prepares before the click under test (the preparation may
// click too; its plays are not counted).
enum Prep {
    NoPrep,
    RowOf2, // answer row "12"
    RowOf6, // six digits: one more is taken
    RowOf7, // seven digits: the eighth is refused
    EmptyRow,
    WrongAnswer, // the row holds Z + 1
    RightAnswer, // the row holds Z
    Solved, // answered right already: the next click starts a problem
    NumbersHidden,
    SomeStatistics,
    PlusMarked, // "+" marked, so "4".."6" are enabled
};

QWidget *windowNamed(const QString &name)
{
    if (name == QLatin1String("main"))
        return Form1;
    if (name == QLatin1String("settings"))
        return Form2;
    return Form3;
}

void prepare(int prep)
{
    switch (prep) {
    case RowOf2:
        Form1->LabelZ->setText(QStringLiteral("12"));
        break;
    case RowOf6:
        Form1->LabelZ->setText(QStringLiteral("123456"));
        break;
    case RowOf7:
        Form1->LabelZ->setText(QStringLiteral("1234567"));
        break;
    case EmptyRow:
        Form1->LabelZ->clear();
        break;
    case WrongAnswer:
        Form1->LabelZ->setText(QString::number(Form1->Z + 1));
        break;
    case RightAnswer:
        Form1->LabelZ->setText(QString::number(Form1->Z));
        break;
    case Solved:
        Form1->LabelZ->setText(QString::number(Form1->Z));
        QTest::mouseClick(Form1->Button12, Qt::LeftButton);
        QVERIFY(Form1->Verno);
        break;
    case NumbersHidden:
        Form1->TmVN = 3;
        Form1->TimerVNTimer();
        QVERIFY(Form1->ButtonVN->isVisible());
        break;
    case SomeStatistics:
        Form1->Pr = 3;
        Form1->Er = 2;
        Form1->Tm = 40;
        break;
    case PlusMarked:
        Form2->RadioButton7->setChecked(true);
        Form2->ApplyOperationRule();
        break;
    default:
        break;
    }
}

// The switch as "ОК" leaves it: set and stored. Showing or closing the
// settings window puts the stored state back, so a switch that was only set
// would flip back at the first such click.
void setSound(bool on)
{
    Form2->CheckBoxSound->setChecked(on);
    SaveStateHelper::StoreComponentState(Form2->Store(), Form2);
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

// The state file the settings window's store writes, named after this
// executable.
QString stateFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/~")
           + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
           + QStringLiteral("_FM_TForm2_Form2.TMP");
}

// The JSON object in the state file, as the store reads it back.
QJsonObject readStateFile(QString *problem)
{
    QFile f(stateFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("no state file at ") + f.fileName();
        return {};
    }
    const StateResult<QJsonObject> state = stateformat::decodeBlock(f.readAll());
    if (!state.ok())
        *problem = QStringLiteral("damaged state file: ") + state.reason();
    return state.value();
}

} // namespace

class TestClickTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clipOpenedOnceAtCreation();
    void failingOpenShowsNoWindow();
    void clicks_data();
    void clicks();
    void momentOfTheTick_data();
    void momentOfTheTick();
    void settingsOkTicksAfterApplying();
    void settingsOkTicksAfterStoring();
    void soundSwitch();
    void rapidClicksEachTick();
    void silentWithoutClicks();

private:
    FormsFixture fixture;
};

void TestClickTable::init()
{
    FormsFixture::clearConfig();
    rec = Recorder();
    fixture.createForms([](const QString &path) -> std::unique_ptr<ClickPlayer> {
        ++rec.opens;
        rec.openedPath = path;
        // The main window is still being made; its caption tells whether
        // the title came before the sound.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TForm1 *>(w))
                rec.titleAtOpen = w->windowTitle();
        return std::make_unique<RecordingPlayer>(rec);
    });
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestClickTable::cleanup()
{
    rec.onPlay = {};
    fixture.tearDown();
    TForm1::playerFactory() = {};
}

void TestClickTable::clipOpenedOnceAtCreation()
{
    QCOMPARE(rec.opens, 1);
    QCOMPARE(rec.openedPath, TForm1::clickSoundPath());
    QCOMPARE(QFileInfo(rec.openedPath).absolutePath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/Sound"));
    QCOMPARE(QFileInfo(rec.openedPath).fileName(), QStringLiteral("click.mp3"));
    // Opened after the title was set; creating the windows ticks nowhere.
    QCOMPARE(rec.titleAtOpen, QStringLiteral("Цифролов"));
    QCOMPARE(rec.plays, 0);
}

void TestClickTable::failingOpenShowsNoWindow()
{
    fixture.tearDown();
    TForm1::playerFactory() = [](const QString &) -> std::unique_ptr<ClickPlayer> {
        throw std::runtime_error("File not found");
    };
    QString message;
    try {
        AppForms failing;
        QFAIL("the windows were made although the clip did not open");
    } catch (const std::runtime_error &e) {
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(message, QStringLiteral("File not found"));
    QVERIFY(!Form1);
    QVERIFY(!Form2);
    QVERIFY(!Form3);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

// clang-format off
void TestClickTable::clicks_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("prep");
    QTest::addColumn<bool>("soundOn");
    QTest::addColumn<int>("plays");

    struct Case
    {
        const char *name;
        const char *window;
        QString control;
        int prep;
        int playsWithSound;
    };
    QList<Case> cases;
    for (int d = 0; d <= 9; ++d)
        cases.append({"digit key", "main", QStringLiteral("Button%1").arg(d), RowOf2, 1});
    cases.append({"7th digit", "main", QStringLiteral("Button5"), RowOf6, 1});
    cases.append({"8th digit", "main", QStringLiteral("Button5"), RowOf7, 0});
    cases.append({"X", "main", QStringLiteral("Button10"), RowOf2, 1});
    cases.append({"X on empty row", "main", QStringLiteral("Button10"), EmptyRow, 1});
    cases.append({"<", "main", QStringLiteral("Button11"), RowOf2, 1});
    cases.append({"< on empty row", "main", QStringLiteral("Button11"), EmptyRow, 1});
    cases.append({"answer, empty row", "main", QStringLiteral("Button12"), EmptyRow, 1});
    cases.append({"answer, wrong", "main", QStringLiteral("Button12"), WrongAnswer, 1});
    cases.append({"answer, right", "main", QStringLiteral("Button12"), RightAnswer, 1});
    cases.append({"answer, next problem", "main", QStringLiteral("Button12"), Solved, 1});
    cases.append({"Цифролов", "main", QStringLiteral("Button14"), NoPrep, 1});
    cases.append({"справка", "main", QStringLiteral("ButtonHelp"), NoPrep, 1});
    cases.append({"выход", "main", QStringLiteral("ButtonExit"), NoPrep, 1});
    cases.append({"Показать числа", "main", QStringLiteral("ButtonVN"), NumbersHidden, 1});
    cases.append({"ОК", "settings", QStringLiteral("Button1"), NoPrep, 1});
    cases.append({"Отмена", "settings", QStringLiteral("Button2"), NoPrep, 1});
    cases.append({"Сброс статистики", "settings", QStringLiteral("Button3"), SomeStatistics, 1});
    for (int n = 1; n <= 16; ++n)
        cases.append({"choice", "settings", QStringLiteral("RadioButton%1").arg(n), PlusMarked, 1});
    cases.append({"help ОК", "help", QStringLiteral("Button1"), NoPrep, 1});

    for (const Case &c : cases) {
        for (bool on : {true, false}) {
            QTest::addRow("%s %s %s, sound %s", c.window, qPrintable(c.control), c.name,
                          on ? "on" : "off")
                << QString::fromLatin1(c.window) << c.control << c.prep << on
                << (on ? c.playsWithSound : 0);
        }
    }
}
// clang-format on

void TestClickTable::clicks()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, prep);
    QFETCH(bool, soundOn);
    QFETCH(int, plays);

    QWidget *w = windowNamed(window);
    if (w != Form1) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    setSound(soundOn);
    prepare(prep);
    auto *b = w->findChild<QAbstractButton *>(control);
    QVERIFY(b);
    QVERIFY(b->isVisible());
    QVERIFY(b->isEnabled());

    rec.plays = 0;
    clickControl(b);
    QCOMPARE(rec.plays, plays);
}

// clang-format off
void TestClickTable::momentOfTheTick_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("prep");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("atTick");
    QTest::addColumn<QString>("afterwards");

    // The probe's value at the tick tells whether the handler's own work was
    // done before (value as afterwards) or after (value as before) it.
    QTest::newRow("digit: after appending")
        << "main" << "Button7" << int(RowOf2) << "row" << "127" << "127";
    QTest::newRow("X: after emptying") << "main" << "Button10" << int(RowOf2) << "row" << ""
                                       << "";
    QTest::newRow("<: before the edit") << "main" << "Button11" << int(RowOf2) << "row" << "12"
                                        << "1";
    QTest::newRow("answer: before judging")
        << "main" << "Button12" << int(WrongAnswer) << "answer" << "Дать ответ"
        << "Ошибка! Введите верный ответ.";
    QTest::newRow("answer: before the next problem")
        << "main" << "Button12" << int(Solved) << "answer" << "ВЕРНО! Следующий."
        << "Дать ответ";
    QTest::newRow("Цифролов: after showing settings")
        << "main" << "Button14" << int(NoPrep) << "settings shown" << "yes" << "yes";
    QTest::newRow("справка: after showing help")
        << "main" << "ButtonHelp" << int(NoPrep) << "help shown" << "yes" << "yes";
    QTest::newRow("выход: before closing")
        << "main" << "ButtonExit" << int(NoPrep) << "main shown" << "yes" << "no";
    QTest::newRow("Показать числа: after showing and restarting")
        << "main" << "ButtonVN" << int(NumbersHidden) << "numbers"
        << "shown, 3000 ms timer running" << "shown, 3000 ms timer running";
    QTest::newRow("Отмена: after closing")
        << "settings" << "Button2" << int(NoPrep) << "settings shown" << "no" << "no";
    QTest::newRow("Сброс статистики: before resetting")
        << "settings" << "Button3" << int(SomeStatistics) << "statistics" << "3 2 40" << "0 0 0";
    QTest::newRow("*: before disabling digits")
        << "settings" << "RadioButton9" << int(PlusMarked) << "digits 4-6 enabled" << "yes"
        << "no";
    QTest::newRow("+: before enabling digits")
        << "settings" << "RadioButton7" << int(NoPrep) << "digits 4-6 enabled" << "no" << "yes";
    QTest::newRow("help ОК: after closing")
        << "help" << "Button1" << int(NoPrep) << "help shown" << "no" << "no";
}
// clang-format on

void TestClickTable::momentOfTheTick()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, prep);
    QFETCH(QString, probe);
    QFETCH(QString, atTick);
    QFETCH(QString, afterwards);

    QWidget *w = windowNamed(window);
    if (w != Form1) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    setSound(true);
    if (control == QLatin1String("RadioButton7")) {
        // Start from "*", which disabled "4".."6".
        clickControl(Form2->RadioButton9);
        QVERIFY(!Form2->RadioButton4->isEnabled());
    }
    prepare(prep);

    std::function<QString()> read;
    if (probe == QLatin1String("row"))
        read = [] { return Form1->LabelZ->text(); };
    else if (probe == QLatin1String("answer"))
        read = [] { return Form1->Button12->text(); };
    else if (probe == QLatin1String("settings shown"))
        read = [] { return yesNo(Form2->isVisible()); };
    else if (probe == QLatin1String("help shown"))
        read = [] { return yesNo(Form3->isVisible()); };
    else if (probe == QLatin1String("main shown"))
        read = [] { return yesNo(Form1->isVisible()); };
    else if (probe == QLatin1String("numbers"))
        read = [] {
            return QString(Form1->LabelX->isVisible() && Form1->LabelY->isVisible()
                               ? QStringLiteral("shown")
                               : QStringLiteral("hidden"))
                   + QStringLiteral(", %1 ms timer ").arg(Form1->TimerVN->interval())
                   + (Form1->TimerVN->isActive() ? QStringLiteral("running") : QStringLiteral("stopped"));
        };
    else if (probe == QLatin1String("statistics"))
        read = [] { return QStringLiteral("%1 %2 %3").arg(Form1->Pr).arg(Form1->Er).arg(Form1->Tm); };
    else if (probe == QLatin1String("digits 4-6 enabled"))
        read = [] {
            return yesNo(Form2->RadioButton4->isEnabled() && Form2->RadioButton5->isEnabled()
                         && Form2->RadioButton6->isEnabled());
        };
    QVERIFY2(read, qPrintable(probe));

    QStringList seen;
    rec.plays = 0;
    rec.onPlay = [&] { seen.append(read()); };
    auto *b = w->findChild<QAbstractButton *>(control);
    QVERIFY(b);
    if (control == QLatin1String("ButtonVN")) {
        // A timer left over with another period tells a restart (with the
        // delay's period) from no restart.
        Form1->TimerVN->start(1000);
    }
    clickControl(b);
    rec.onPlay = {};

    QCOMPARE(seen, QStringList{atTick});
    QCOMPARE(read(), afterwards);
}

void TestClickTable::settingsOkTicksAfterApplying()
{
    QTest::mouseClick(Form1->Button14, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    setSound(true);
    Form1->LabelZ->setText(QStringLiteral("42"));
    clickRadio(5);
    clickRadio(8);
    QCOMPARE(Form1->CountN, 3);

    struct AtTick
    {
        int countN = 0;
        int oper = 0;
        QString row;
        QString sign;
        int digitsOfX = 0;
        bool settingsShown = false;
    };
    QList<AtTick> ticks;
    rec.plays = 0;
    rec.onPlay = [&ticks] {
        ticks.append({Form1->CountN, Form1->Oper, Form1->LabelZ->text(), Form1->Label5->text(),
                      int(Form1->LabelX->text().size()), Form2->isVisible()});
    };
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    rec.onPlay = {};

    QCOMPARE(ticks.size(), 1);
    const AtTick t = ticks.first();
    // SetPar has copied the choices and BeginGame has made a five-digit
    // subtraction with an empty answer row...
    QCOMPARE(t.countN, 5);
    QCOMPARE(t.oper, 2);
    QCOMPARE(t.sign, QStringLiteral("-"));
    QCOMPARE(t.digitsOfX, 5);
    QCOMPARE(t.row, QString());
    // ...and the window is still open.
    QVERIFY(t.settingsShown);
    QVERIFY(!Form2->isVisible());
}

void TestClickTable::settingsOkTicksAfterStoring()
{
    QTest::mouseClick(Form1->Button14, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    setSound(true);
    clickRadio(5);
    clickRadio(16);

    QStringList problems;
    QList<QJsonObject> stored;
    rec.onPlay = [&] {
        QString problem;
        stored.append(readStateFile(&problem));
        if (!problem.isEmpty())
            problems.append(problem);
    };
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    rec.onPlay = {};

    QCOMPARE(stored.size(), 1);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    const QJsonObject o = stored.first();
    QCOMPARE(storedData(o, QStringLiteral("RadioButton5")), QJsonValue(true));
    QCOMPARE(storedData(o, QStringLiteral("RadioButton3")), QJsonValue(false));
    QCOMPARE(storedData(o, QStringLiteral("RadioButton16")), QJsonValue(true));
    QCOMPARE(storedData(o, QStringLiteral("CheckBoxSound")), QJsonValue(true));
}

void TestClickTable::soundSwitch()
{
    QTest::mouseClick(Form1->Button14, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    QCheckBox *box = Form2->CheckBoxSound;
    QVERIFY(box->isChecked());
    const auto clickBox = [box] { clickControl(box); };

    // Switching off makes one last tick...
    rec.plays = 0;
    clickBox();
    QVERIFY(!box->isChecked());
    QCOMPARE(rec.plays, 1);
    // ...which takes effect at once, without "ОК", in every window.
    QTest::mouseClick(Form2->Button3, Qt::LeftButton);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QCOMPARE(Form1->LabelZ->text(), QStringLiteral("4"));
    QCOMPARE(rec.plays, 1);

    // Switching on is silent; the next click ticks again.
    clickBox();
    QVERIFY(box->isChecked());
    QCOMPARE(rec.plays, 1);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    QCOMPARE(rec.plays, 2);

    // The keyboard toggles through the same click.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(!box->isChecked());
    QCOMPARE(rec.plays, 3);
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
    QCOMPARE(rec.plays, 3);
}

void TestClickTable::rapidClicksEachTick()
{
    // Every click asks the player to restart; none is dropped or merged.
    rec.plays = 0;
    typeAnswer(QStringLiteral("1234567"));
    typeAnswer(QStringLiteral("89"));
    QCOMPARE(Form1->LabelZ->text(), QStringLiteral("1234567"));
    QCOMPARE(rec.plays, 7);
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(Form1->Button11, Qt::LeftButton);
    QCOMPARE(rec.plays, 12);
}

void TestClickTable::silentWithoutClicks()
{
    setSound(true);
    rec.plays = 0;

    Form1->BeginGame();
    Form1->Timer1Timer();
    Form1->TimerVNTimer();
    sendActivation(Form1, QEvent::WindowDeactivate);
    sendActivation(Form1, QEvent::WindowActivate);
    Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form2));
    Form2->hide();
    Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    Form3->hide();
    Form2->SetPar();
    QCOMPARE(rec.plays, 0);

    // The timers' own ticks, through QTimer as the event loop delivers
    // them: the problem clock counts and the numbers hide.
    Form1->TmVN = 1;
    Form1->BeginGame();
    passTime(3000);
    QVERIFY(Form1->ButtonVN->isVisible());
    QVERIFY(Form1->Timer1->Tag >= 1);
    QCOMPARE(rec.plays, 0);
}

QTEST_MAIN(TestClickTable)
#include "tst_clicktable.moc"
