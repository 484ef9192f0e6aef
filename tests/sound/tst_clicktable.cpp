// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Which clicks tick, how often, and at which moment of their handler: the
// three windows run with a player that only counts and, at each play, takes
// a snapshot of whatever the case wants to see at that instant.

#include "../common/StoredState.h"
#include "SaveStateHelper.h"
#include "StateFormat.h"
#include "WindowsFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRadioButton>
#include <QStandardPaths>

#include <functional>

namespace {

// Replaces the windows' click player with one that bumps a counter and runs an optional callback,
// so a case can check both the number of ticks and the program's state at the instant of a tick.
// init() resets the shared recorder and builds new windows around a player that refers to it;
// cleanup() empties the callback and then tears the windows down. The two table-driven tests share
// one path: look up the window, show it, set the sound switch, prepare, arm the recorder, click,
// compare. That order matters, because showing the settings window restores its stored state and
// preparations may tick themselves.
struct Recorder
{
    int plays = 0;
    // Empty means count only. A callback that captures a case's locals has to be removed before
    // those locals go out of scope.
    std::function<void()> onPlay;
};

class RecordingPlayer : public ClickPlayer
{
public:
    explicit RecordingPlayer(Recorder &r)
        : rec(r)
    {
    }
    // The callback runs synchronously inside play(), so it sees labels, timers and windows just as
    // the click handler has left them so far. The count goes up first and already includes the
    // current play when the callback runs.
    void play() override
    {
        ++rec.plays;
        if (rec.onPlay)
            rec.onPlay();
    }

private:
    // Refers to the recorder at namespace scope. init() assigns a new value to that object and
    // does not replace it, so the reference stays valid for as long as a player exists.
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

// Maps the window column of the tables to a live window. Any name other than "main" and "settings"
// gives the help window, so a new window needs a branch of its own here.
QWidget *windowNamed(const QString &name)
{
    if (name == QLatin1String("main"))
        return mainWindow();
    if (name == QLatin1String("settings"))
        return settingsDialog();
    return helpWindow();
}

// Takes the Prep value as the plain int that the data tables carry; NoPrep ends in the default
// branch. A failed check returns from this helper, not from the test function that called it,
// though the test is marked as failed.
void prepare(int prep)
{
    switch (prep) {
    case RowOf2:
        setAnswerRow(QStringLiteral("12"));
        break;
    case RowOf6:
        setAnswerRow(QStringLiteral("123456"));
        break;
    case RowOf7:
        setAnswerRow(QStringLiteral("1234567"));
        break;
    case EmptyRow:
        setAnswerRow(QString());
        break;
    case WrongAnswer:
        // Z + 1 differs from Z whatever the problem is, so the row is wrong without knowing the
        // numbers drawn.
        setAnswerRow(QString::number(session().problem().z + 1));
        break;
    case RightAnswer:
        setAnswerRow(QString::number(session().problem().z));
        break;
    case Solved:
        setAnswerRow(QString::number(session().problem().z));
        // A real click, which may tick. Callers therefore zero the counter or install their
        // callback after prepare().
        QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
        QVERIFY(session().isSolved());
        break;
    case NumbersHidden:
        // Three seconds here are the "3000 ms" that the ButtonVN row of momentOfTheTick_data()
        // expects; the two have to change together.
        setHideDelay(3);
        hideOperandsNow();
        QVERIFY(mainUi().ButtonVN->isVisible());
        break;
    case SomeStatistics:
        // Three problems solved in forty seconds, two errors on the way;
        // a fresh problem after them.
        for (int seconds : {20, 10, 10}) {
            // The two ten-second rounds get a wrong answer first, the twenty-second round does
            // not: 2 errors, 3 solved, 20 + 10 + 10 = 40 seconds. The statistics probe later
            // expects the same totals as "3 2 40".
            if (seconds == 10) {
                setAnswerRow(QString::number(session().problem().z + 1));
                session().answer();
            }
            countSeconds(seconds);
            setAnswerRow(QString::number(session().problem().z));
            // The first call judges the right answer; the second moves on to the next problem, as
            // a further click on the answer key would.
            session().answer();
            session().answer();
        }
        QCOMPARE(session().statistics().solved, 3);
        QCOMPARE(session().statistics().errors, 2);
        QCOMPARE(session().statistics().seconds, 40);
        break;
    case PlusMarked:
        // setChecked() marks the button without a click, so the rule that enables or disables the
        // digit choices is applied by an explicit call.
        settingsUi().RadioButton7->setChecked(true);
        settingsDialog()->applyOperationRule();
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
    // Set by code and not by a click, so no clicked() signal is sent on the way.
    settingsUi().CheckBoxSound->setChecked(on);
    SaveStateHelper::storeComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                         settingsDialog());
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

// The state file the settings window's store writes, named after this
// executable.
QString stateFilePath()
{
    // For an executable called tst_clicktable the name becomes ~tst_clicktable_FM_TForm2_Form2.TMP
    // in the generic configuration folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/~")
           + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
           + QStringLiteral("_FM_TForm2_Form2.TMP");
}

// The JSON object in the state file, as the store reads it back.
QJsonObject readStateFile(QString *problem)
{
    // The problem text is written on failure and left alone on success, so the caller passes in an
    // empty string and tests it afterwards.
    QFile f(stateFilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("no state file at ") + f.fileName();
        return {};
    }
    const Result<QJsonObject> state = stateformat::decodeBlock(f.readAll());
    if (!state.ok())
        *problem = QStringLiteral("damaged state file: ") + state.reason();
    // Reached after a failed decoding too; the caller has to look at the problem text before it
    // relies on the object.
    return state.value();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and, where there is a table, around
// each of its rows. A row therefore never sees the windows, settings or counts of the one before
// it.
class TestClickTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clipBesideTheProgram();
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
    WindowsFixture fixture;
};

// The configuration is cleared before the windows are made, so that they start from the defaults;
// soundSwitch() and rapidClicksEachTick() rely on the sound being on then. The wait for exposure
// comes last, so that the clicks that follow reach a window that is really on screen.
void TestClickTable::init()
{
    WindowsFixture::clearConfig();
    rec = Recorder();
    fixture.createWindows(std::make_unique<RecordingPlayer>(rec));
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TestClickTable::cleanup()
{
    // A check that fails between installing and removing a callback leaves the test early, with
    // the callback still referring to dead locals. Emptying it before the teardown keeps a late
    // play from reaching them.
    rec.onPlay = {};
    fixture.tearDown();
}

// The installed tree keeps the clip in Sound/ beside the program; making
// the windows ticks nowhere.
void TestClickTable::clipBesideTheProgram()
{
    const QFileInfo clip(ClickSound::clipPath());
    QCOMPARE(clip.absolutePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/Sound"));
    QCOMPARE(clip.fileName(), QStringLiteral("click.mp3"));
    QCOMPARE(rec.plays, 0);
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
        // Plays expected with the switch on. With it off the same case expects 0.
        int playsWithSound;
    };
    QList<Case> cases;
    for (int d = 0; d <= 9; ++d)
        cases.append({"digit key", "main", QStringLiteral("Button%1").arg(d), RowOf2, 1});
    cases.append({"7th digit", "main", QStringLiteral("Button5"), RowOf6, 1});
    // The one case that is silent with the sound on: a refused digit does not tick, whereas
    // clearing or deleting on an empty row, below, does.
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
    // "+" has to be marked first, or choices 4 to 6 would be disabled and fail the check before
    // the click. RadioButton7 is thus marked already when its own row clicks it, and a click on a
    // marked choice is expected to tick too.
    for (int n = 1; n <= 16; ++n)
        cases.append({"choice", "settings", QStringLiteral("RadioButton%1").arg(n), PlusMarked, 1});
    cases.append({"help ОК", "help", QStringLiteral("Button1"), NoPrep, 1});

    for (const Case &c : cases) {
        // The 44 cases become 88 rows. Window, control and case name together keep the tags apart,
        // as in "main Button5 8th digit, sound off".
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
    if (w != mainWindow()) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // Must follow the show above, which would put the stored state back over it. The same goes for
    // the preparation: PlusMarked is set but not stored, so showing the window afterwards would
    // undo it.
    setSound(soundOn);
    prepare(prep);
    auto *b = w->findChild<QAbstractButton *>(control);
    QVERIFY(b);
    // A hidden or disabled button takes no click, and a row that expects 0 plays would then pass
    // without having tested anything.
    QVERIFY(b->isVisible());
    QVERIFY(b->isEnabled());

    // Drops the ticks of the preparation, such as the answer click of Solved.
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
    // Where both values are equal, the proof lies in the prepared one: the row held "12", so
    // finding it empty at the tick means the emptying came first.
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
    // The test restarts the timer at 1000 ms just before the click. A tick ahead of the handler's
    // restart would therefore read 1000 here, not the 3000 of the prepared delay.
    QTest::newRow("Показать числа: after showing and restarting")
        << "main" << "ButtonVN" << int(NumbersHidden) << "numbers"
        << "shown, 3000 ms timer running" << "shown, 3000 ms timer running";
    QTest::newRow("Отмена: after closing")
        << "settings" << "Button2" << int(NoPrep) << "settings shown" << "no" << "no";
    // The three numbers are solved problems, errors and seconds, as the statistics probe joins
    // them.
    QTest::newRow("Сброс статистики: before resetting")
        << "settings" << "Button3" << int(SomeStatistics) << "statistics" << "3 2 40" << "0 0 0";
    QTest::newRow("*: before disabling digits")
        << "settings" << "RadioButton9" << int(PlusMarked) << "digits 4-6 enabled" << "yes"
        << "no";
    // No preparation in this row: the test itself clicks RadioButton9 beforehand, so that the
    // digits start out disabled and the change can be seen.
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
    if (w != mainWindow()) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    setSound(true);
    if (control == QLatin1String("RadioButton7")) {
        // Start from "*", which disabled "4".."6".
        clickControl(settingsUi().RadioButton9);
        QVERIFY(!settingsUi().RadioButton4->isEnabled());
    }
    prepare(prep);

    std::function<QString()> read;
    if (probe == QLatin1String("row"))
        read = [] { return mainUi().LabelZ->text(); };
    else if (probe == QLatin1String("answer"))
        read = [] { return mainUi().Button12->text(); };
    else if (probe == QLatin1String("settings shown"))
        read = [] { return yesNo(settingsDialog()->isVisible()); };
    else if (probe == QLatin1String("help shown"))
        read = [] { return yesNo(helpWindow()->isVisible()); };
    else if (probe == QLatin1String("main shown"))
        read = [] { return yesNo(mainWindow()->isVisible()); };
    else if (probe == QLatin1String("numbers"))
        read = [] {
            // Both operands have to be visible to count as shown; with one of them hidden the
            // probe says "hidden".
            return QString(mainUi().LabelX->isVisible() && mainUi().LabelY->isVisible()
                               ? QStringLiteral("shown")
                               : QStringLiteral("hidden"))
                   + QStringLiteral(", %1 ms timer ").arg(hideTimer()->interval())
                   + (hideTimer()->isActive() ? QStringLiteral("running") : QStringLiteral("stopped"));
        };
    else if (probe == QLatin1String("statistics"))
        read = [] {
            return QStringLiteral("%1 %2 %3")
                .arg(session().statistics().solved)
                .arg(session().statistics().errors)
                .arg(session().statistics().seconds);
        };
    else if (probe == QLatin1String("digits 4-6 enabled"))
        read = [] {
            // "yes" needs all three choices enabled; a single disabled one gives "no".
            return yesNo(settingsUi().RadioButton4->isEnabled() && settingsUi().RadioButton5->isEnabled()
                         && settingsUi().RadioButton6->isEnabled());
        };
    // A probe name that matches no branch leaves the function empty. Stopping here reports the
    // misspelt name, where calling an empty std::function would throw.
    QVERIFY2(read, qPrintable(probe));

    QStringList seen;
    rec.plays = 0;
    // Installed after the preparation, whose ticks must not land in the list.
    rec.onPlay = [&] { seen.append(read()); };
    auto *b = w->findChild<QAbstractButton *>(control);
    QVERIFY(b);
    if (control == QLatin1String("ButtonVN")) {
        // A timer left over with another period tells a restart (with the
        // delay's period) from no restart.
        hideTimer()->start(1000);
    }
    clickControl(b);
    // The callback holds references to locals of this function, so it goes as soon as the click
    // has been handled.
    rec.onPlay = {};

    // Checks count and moment at once: no tick gives an empty list and two ticks give two entries,
    // and neither equals a list of one.
    QCOMPARE(seen, QStringList{atTick});
    QCOMPARE(read(), afterwards);
}

void TestClickTable::settingsOkTicksAfterApplying()
{
    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(settingsDialog()));
    // Set after the window has opened, since opening it restores the stored state.
    setSound(true);
    // Something to lose: the empty row found at the tick below then shows that a new problem was
    // made.
    setAnswerRow(QStringLiteral("42"));
    clickRadio(5);
    clickRadio(8);
    // The choices have been clicked but not confirmed, so the drill still has its three digits.
    // The five seen at the tick must come from the click on Button1.
    QCOMPARE(session().parameters().digits, 3);

    // Holds copies, because the handler goes on after the tick and the live state will have
    // changed by the time it is compared.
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
        // Filled by position: the values must stay in the order in which AtTick declares its
        // fields.
        ticks.append({session().parameters().digits, int(session().parameters().operation),
                      mainUi().LabelZ->text(), mainUi().Label5->text(), int(mainUi().LabelX->text().size()),
                      settingsDialog()->isVisible()});
    };
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    rec.onPlay = {};

    QCOMPARE(ticks.size(), 1);
    const AtTick t = ticks.first();
    // The drill has taken the choices and made a five-digit
    // subtraction with an empty answer row...
    QCOMPARE(t.countN, 5);
    QCOMPARE(t.oper, 2);
    QCOMPARE(t.sign, QStringLiteral("-"));
    QCOMPARE(t.digitsOfX, 5);
    QCOMPARE(t.row, QString());
    // ...and the window is still open.
    QVERIFY(t.settingsShown);
    // Open at the tick and closed now, so the tick came between applying and closing.
    QVERIFY(!settingsDialog()->isVisible());
}

void TestClickTable::settingsOkTicksAfterStoring()
{
    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(settingsDialog()));
    setSound(true);
    clickRadio(5);
    clickRadio(16);

    QStringList problems;
    QList<QJsonObject> stored;
    // Reads the file from inside the tick. A handler that stored its state only afterwards would
    // be caught with a missing file or with the old choices in it.
    rec.onPlay = [&] {
        QString problem;
        stored.append(readStateFile(&problem));
        if (!problem.isEmpty())
            problems.append(problem);
    };
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    rec.onPlay = {};

    QCOMPARE(stored.size(), 1);
    // Checked before the object is used, because a failed read still adds an entry to the list.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    const QJsonObject o = stored.first();
    QCOMPARE(storedData(o, QStringLiteral("RadioButton5")), QJsonValue(true));
    // The mark has moved: with 5 chosen, 3 must be stored as unmarked.
    QCOMPARE(storedData(o, QStringLiteral("RadioButton3")), QJsonValue(false));
    QCOMPARE(storedData(o, QStringLiteral("RadioButton16")), QJsonValue(true));
    QCOMPARE(storedData(o, QStringLiteral("CheckBoxSound")), QJsonValue(true));
}

// The counter runs on through the whole case after its one reset: 1 after switching off, still 1
// after two silent clicks and after switching on, 2 after a digit, 3 after the space key switches
// off, and still 3 after it switches on.
void TestClickTable::soundSwitch()
{
    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(settingsDialog()));
    QCheckBox *box = settingsUi().CheckBoxSound;
    // Nothing in this case has set the switch, so this also checks that sound is on by default.
    QVERIFY(box->isChecked());
    const auto clickBox = [box] { clickControl(box); };

    // Switching off makes one last tick...
    rec.plays = 0;
    clickBox();
    QVERIFY(!box->isChecked());
    QCOMPARE(rec.plays, 1);
    // ...which takes effect at once, without "ОК", in every window.
    QTest::mouseClick(settingsUi().Button3, Qt::LeftButton);
    QTest::mouseClick(mainUi().Button4, Qt::LeftButton);
    // The digit arrived, so the unchanged count below means a silent click and not a lost one.
    QCOMPARE(mainUi().LabelZ->text(), QStringLiteral("4"));
    QCOMPARE(rec.plays, 1);

    // Switching on is silent; the next click ticks again.
    clickBox();
    QVERIFY(box->isChecked());
    QCOMPARE(rec.plays, 1);
    QTest::mouseClick(mainUi().Button4, Qt::LeftButton);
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
    // Seven digits fill the row and tick 7 times. The two that follow are refused, so neither the
    // row nor the count changes.
    typeAnswer(QStringLiteral("1234567"));
    typeAnswer(QStringLiteral("89"));
    QCOMPARE(mainUi().LabelZ->text(), QStringLiteral("1234567"));
    QCOMPARE(rec.plays, 7);
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(mainUi().Button11, Qt::LeftButton);
    // 7 accepted digits and 5 deletions make 12.
    QCOMPARE(rec.plays, 12);
}

void TestClickTable::silentWithoutClicks()
{
    // With the sound off a count of 0 would prove nothing.
    setSound(true);
    rec.plays = 0;

    session().newProblem();
    tick(secondsTimer());
    hideOperandsNow();
    sendActivation(mainWindow(), QEvent::WindowDeactivate);
    sendActivation(mainWindow(), QEvent::WindowActivate);
    // Shown and hidden by code, since opening the window through its button would be a click and
    // would tick.
    settingsDialog()->show();
    QVERIFY(QTest::qWaitForWindowExposed(settingsDialog()));
    settingsDialog()->hide();
    helpWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(helpWindow()));
    helpWindow()->hide();
    (void)settingsDialog()->parameters();
    QCOMPARE(rec.plays, 0);

    // The timers' own ticks, through QTimer as the event loop delivers
    // them: the problem clock counts and the numbers hide.
    setHideDelay(1);
    // Starts a problem under the new one-second delay. The three seconds that pass next leave room
    // for the numbers to hide and for the problem clock to count at least once.
    session().newProblem();
    passTime(3000);
    // Shows that the timers did fire; without this and the next check, silence could simply mean
    // that nothing happened.
    QVERIFY(mainUi().ButtonVN->isVisible());
    QVERIFY(session().secondsOnProblem() >= 1);
    QCOMPARE(rec.plays, 0);
}

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in a .cpp file, so the code moc generates for it is included below.
QTEST_MAIN(TestClickTable)
#include "tst_clicktable.moc"
