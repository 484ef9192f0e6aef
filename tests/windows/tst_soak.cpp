// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Random clicks over every control of the three windows, thousands per seed,
// with the state checked after each one.
//
// Everything that could make a run differ from the next is in the seed: the
// clicks are drawn from std::mt19937, the drill draws its problems from a
// source seeded from the same generator, and the timers never fire on their
// own. The event loop only runs with timers excluded; a "second passes" step
// delivers the seconds timer's tick and a "delay passes" step the hide
// timer's, each only while the timer runs, as the event loop would. A failing row therefore fails the
// same way again, at the same click: tst_soak randomClicks:"seed 77".
//
// "выход" is clicked too. It ends the program, so the soak destroys the
// windows as the program does at exit and starts them again (a restart),
// which also puts the settings through the state file.

#include "WindowsFixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int ClicksPerSeed = 5000;
constexpr int TraceLength = 20;

// --- Messages -----------------------------------------------------------

// Warnings of the program (and of QtTest: a click a control did not take)
// fail the soak. Qt's own categorised messages ("qt.qpa.…") and the offscreen
// plugin's note that it cannot raise a window (opening the settings or help
// raises it) are the platform's: they are counted, not failed.
QStringList programMessages;
QtMessageHandler previousHandler = nullptr;
int platformNotes = 0;

bool platformNoise(QLatin1String category, const QString &text)
{
    return category.startsWith(QLatin1String("qt."))
           || text == QLatin1String("This plugin does not support raise()");
}

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QLatin1String category(context.category ? context.category : "default");
    const bool platform = platformNoise(category, text);
    // The state store reports its failures on the debug log.
    const bool storeFailure = text.startsWith(QLatin1String("SaveStateHelper"));
    if ((type != QtDebugMsg && type != QtInfoMsg && !platform) || storeFailure)
        programMessages.append(QStringLiteral("[%1] %2").arg(category, text));
    // Hundreds of the same platform note would only bury the summary.
    if (platform && type == QtWarningMsg) {
        ++platformNotes;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// --- Sound -----------------------------------------------------------------

int playCount = 0;

class CountingPlayer final : public ClickPlayer
{
public:
    void play() override { ++playCount; }
};

// --- Controls ----------------------------------------------------------------

// clang-format off
enum class Role {
    Digit, Clear, Delete, Answer, OpenSettings, OpenHelp, ShowNumbers, Exit,  // main
    Ok, Cancel, Reset, DigitsChoice, OperationChoice, DelayChoice, Sound,     // settings
    SettingsCloseControl,
    HelpOk, HelpText, HelpCloseControl,                                        // help
};
// clang-format on

struct Control
{
    Role role;
    QWidget *widget; // what is clicked; the window itself for a close control
    QWidget *window;
    QString name;
    double weight;
};

QString describe(QWidget *window, QAbstractButton *b)
{
    return QStringLiteral("%1.%2 \"%3\"").arg(window->objectName(), b->objectName(), b->text());
}

std::vector<Control> allControls()
{
    std::vector<Control> c;
    auto add = [&c](Role role, QWidget *window, QAbstractButton *b, double weight) {
        c.push_back({role, b, window, describe(window, b), weight});
    };
    QPushButton *digits[] = {mainUi().Button0, mainUi().Button1, mainUi().Button2, mainUi().Button3,
                             mainUi().Button4, mainUi().Button5, mainUi().Button6, mainUi().Button7,
                             mainUi().Button8, mainUi().Button9};
    for (QPushButton *key : digits)
        add(Role::Digit, mainWindow(), key, 1.0);
    add(Role::Clear, mainWindow(), mainUi().Button10, 1.0);
    add(Role::Delete, mainWindow(), mainUi().Button11, 1.0);
    add(Role::Answer, mainWindow(), mainUi().Button12, 2.0);
    add(Role::OpenSettings, mainWindow(), mainUi().Button14, 0.5);
    add(Role::OpenHelp, mainWindow(), mainUi().ButtonHelp, 0.3);
    add(Role::ShowNumbers, mainWindow(), mainUi().ButtonVN, 3.0);
    add(Role::Exit, mainWindow(), mainUi().ButtonExit, 0.05);

    add(Role::Ok, settingsDialog(), settingsUi().Button1, 1.5);
    add(Role::Cancel, settingsDialog(), settingsUi().Button2, 1.0);
    add(Role::Reset, settingsDialog(), settingsUi().Button3, 0.5);
    for (int n = 1; n <= 16; ++n) {
        QRadioButton *r = radio(n);
        const Role role = n <= 6 ? Role::DigitsChoice : n <= 10 ? Role::OperationChoice : Role::DelayChoice;
        add(role, settingsDialog(), r, 1.0);
    }
    add(Role::Sound, settingsDialog(), settingsUi().CheckBoxSound, 1.0);
    c.push_back({Role::SettingsCloseControl, settingsDialog(), settingsDialog(),
                 QStringLiteral("SettingsDialog close control"), 0.5});

    add(Role::HelpOk, helpWindow(), helpUi().Button1, 1.0);
    c.push_back(
        {Role::HelpText, helpUi().Memo1->viewport(), helpWindow(), QStringLiteral("HelpWindow.Memo1"), 0.5});
    c.push_back({Role::HelpCloseControl, helpWindow(), helpWindow(),
                 QStringLiteral("HelpWindow close control"), 0.5});
    return c;
}

bool clickable(const Control &c)
{
    return c.window->isVisible() && c.widget->isVisible() && c.widget->isEnabled();
}

// --- State ---------------------------------------------------------------------

struct Snapshot
{
    QString row;
    bool verno = false;
    QString neVr;
    int pr = 0, er = 0, tm = 0;
    int x = 0, y = 0, z = 0;
    int tag = 0;
    int countN = 0, oper = 0, tmVN = 0;
    // What the marked choices stand for, as their groups say: digits, the
    // operation's number, seconds (-1: none marked).
    int digitsChoice = 0, operationChoice = 0, delayChoice = 0;
    bool soundOn = false;
    int plays = 0;
    bool settingsShown = false, helpShown = false;

    static Snapshot take()
    {
        Snapshot s;
        s.row = mainUi().LabelZ->text();
        s.verno = session().isSolved();
        s.neVr = session().lastWrongAnswer();
        s.pr = session().statistics().solved;
        s.er = session().statistics().errors;
        s.tm = session().statistics().seconds;
        s.x = session().problem().x;
        s.y = session().problem().y;
        s.z = session().problem().z;
        s.tag = session().secondsOnProblem();
        s.countN = session().parameters().digits;
        s.oper = int(session().parameters().operation);
        s.tmVN = session().parameters().hideDelay;
        s.digitsChoice = settingsUi().GroupDigits->checkedId();
        s.operationChoice = settingsUi().GroupOperation->checkedId();
        s.delayChoice = settingsUi().GroupDelay->checkedId();
        s.soundOn = settingsUi().CheckBoxSound->isChecked();
        s.plays = playCount;
        s.settingsShown = settingsDialog()->isVisible();
        s.helpShown = helpWindow()->isVisible();
        return s;
    }

    QString brief() const
    {
        return QStringLiteral("row \"%1\" %2%3%4=%5%6 Pr/Er/Tm %7/%8/%9 tag %10 params %11/%12/%13")
            .arg(row)
            .arg(x)
            .arg(mainUi().Label5->text())
            .arg(y)
            .arg(z)
            .arg(verno ? QStringLiteral(" solved") : QString())
            .arg(pr)
            .arg(er)
            .arg(tm)
            .arg(tag)
            .arg(countN)
            .arg(oper)
            .arg(tmVN);
    }
};

int digitCount(int v)
{
    return QString::number(v).size();
}

// Divisor and quotient bounds of a division problem by digit count.
struct Range
{
    int lo, hi;
};
constexpr Range divisionFactors[] = {{}, {1, 9}, {2, 9}, {10, 99}, {11, 99}, {100, 999}, {111, 909}};

// The checks that hold after every step, whatever was clicked.
class Checks
{
public:
    void expect(bool ok, const QString &what)
    {
        if (!ok && failure.isEmpty())
            failure = what;
    }
    QString failure;
};

void checkState(Checks &c, int expectedTag)
{
    auto str = [](const auto &v) { return QVariant::fromValue(v).toString(); };

    // The answer row: digits only, at most seven.
    const QString row = mainUi().LabelZ->text();
    bool digitsOnly = true;
    for (QChar ch : row)
        digitsOnly = digitsOnly && ch >= u'0' && ch <= u'9';
    c.expect(row.size() <= 7 && digitsOnly, QStringLiteral("answer row \"%1\"").arg(row));

    // The statistics labels, once through the core's formatting and once
    // spelled out.
    const int pr = session().statistics().solved, er = session().statistics().errors,
              tm = session().statistics().seconds;
    c.expect(pr >= 0 && er >= 0 && tm >= 0 && (pr > 0 || tm == 0),
             QStringLiteral("statistics %1/%2/%3").arg(pr).arg(er).arg(tm));
    const QString prText = mainUi().LabelPr->text();
    const QString erText = mainUi().LabelEr->text();
    const QString tmText = mainUi().LabelTm->text();
    c.expect(prText == drill::problemsText(pr) && prText == QStringLiteral("Примеров: ") + str(pr),
             QStringLiteral("LabelPr \"%1\" with Pr %2").arg(prText).arg(pr));
    c.expect(erText == drill::errorsText(er) && erText == QStringLiteral("Ошибок: ") + str(er),
             QStringLiteral("LabelEr \"%1\" with Er %2").arg(erText).arg(er));
    const QString tmSpelled =
        pr == 0 ? QStringLiteral("Время [сек]: %1").arg(tm)
                : QStringLiteral("Время [сек]: %1    (на 1 пр.: %2 c.)").arg(tm).arg(tm / pr);
    c.expect(tmText == drill::timeText(tm, pr) && tmText == tmSpelled,
             QStringLiteral("LabelTm \"%1\" with Tm %2, Pr %3").arg(tmText).arg(tm).arg(pr));

    // The answer button: its text and colours are one of the three looks,
    // and the look is the one of the problem's state.
    const QPalette pal = mainUi().Button12->palette();
    const QString text = mainUi().Button12->text();
    const drill::AnswerState states[] = {drill::AnswerState::Waiting, drill::AnswerState::Right,
                                         drill::AnswerState::Wrong};
    const drill::AnswerState wanted = session().isSolved()                    ? drill::AnswerState::Right
                                      : session().lastWrongAnswer().isEmpty() ? drill::AnswerState::Waiting
                                                                              : drill::AnswerState::Wrong;
    bool knownLook = false;
    for (drill::AnswerState s : states) {
        const drill::AnswerLook look = drill::answerLook(s);
        if (look.text != text)
            continue;
        knownLook = true;
        c.expect(pal.color(QPalette::Button) == QColor::fromRgba(look.tint)
                     && pal.color(QPalette::ButtonText) == QColor::fromRgba(look.fontColour),
                 QStringLiteral("answer button \"%1\" coloured %2 on %3")
                     .arg(text, pal.color(QPalette::ButtonText).name(QColor::HexArgb),
                          pal.color(QPalette::Button).name(QColor::HexArgb)));
        c.expect(s == wanted, QStringLiteral("answer button \"%1\" with solved %2, last wrong answer \"%3\"")
                                  .arg(text, str(session().isSolved()), session().lastWrongAnswer()));
    }
    c.expect(knownLook, QStringLiteral("answer button text \"%1\"").arg(text));
    // The three looks themselves, as the user sees them, whatever the core's
    // table says.
    const QPair<QColor, QColor> colours(pal.color(QPalette::Button), pal.color(QPalette::ButtonText));
    if (text == QStringLiteral("Дать ответ"))
        c.expect(colours == qMakePair(QColor(0xFFFFFF00u), QColor(0xFF000000u)),
                 QStringLiteral("waiting, not black on yellow"));
    else if (text == QStringLiteral("ВЕРНО! Следующий."))
        c.expect(colours == qMakePair(QColor(0xFF008000u), QColor(0xFF006400u)),
                 QStringLiteral("right, not dark green on green"));
    else if (text == QStringLiteral("Ошибка! Введите верный ответ."))
        c.expect(colours == qMakePair(QColor(0xFFFF0000u), QColor(0xFF8B0000u)),
                 QStringLiteral("wrong, not dark red on red"));

    // The settings window: one choice per group, and no four to six digits
    // for multiplication.
    const int digits = markedRadio(1, 6), operation = markedRadio(7, 10), delay = markedRadio(11, 16);
    c.expect(digits > 0 && operation > 0 && delay > 0,
             QStringLiteral("marked choices %1 %2 %3").arg(digits).arg(operation).arg(delay));
    const bool multiplying = operation == 9;
    for (int n : {4, 5, 6}) {
        c.expect(radio(n)->isEnabled() != multiplying,
                 QStringLiteral("digits \"%1\" %2 with operation %3")
                     .arg(n)
                     .arg(radio(n)->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"))
                     .arg(operation));
    }
    c.expect(!multiplying || digits <= 3, QStringLiteral("%1 digits marked with \"*\"").arg(digits));
    // What the drill takes from a marked choice is what its caption says.
    const auto caption = [](QButtonGroup *group) {
        return group->checkedButton() ? group->checkedButton()->text() : QString();
    };
    const int digitsValue = settingsUi().GroupDigits->checkedId();
    const int operationValue = settingsUi().GroupOperation->checkedId();
    const int delayValue = settingsUi().GroupDelay->checkedId();
    c.expect(caption(settingsUi().GroupDigits) == str(digitsValue)
                 && caption(settingsUi().GroupOperation)
                        == drill::operationSign(drill::Operation(operationValue))
                 && caption(settingsUi().GroupDelay) == str(delayValue),
             QStringLiteral("choices \"%1\" \"%2\" \"%3\" stand for %4, %5, %6")
                 .arg(caption(settingsUi().GroupDigits), caption(settingsUi().GroupOperation),
                      caption(settingsUi().GroupDelay))
                 .arg(digitsValue)
                 .arg(operationValue)
                 .arg(delayValue));

    // The drill parameters.
    const int countN = session().parameters().digits, oper = int(session().parameters().operation),
              tmVN = session().parameters().hideDelay;
    c.expect(
        countN >= 1 && countN <= 6 && oper >= 1 && oper <= 4
            && settingsUi().GroupDelay->button(tmVN) != nullptr
            && (oper != drill::Multiplication || countN <= 3),
        QStringLiteral("parameters: %1 digits, operation %2, hide delay %3").arg(countN).arg(oper).arg(tmVN));

    // The current problem: the shown numbers and sign, and Z from X and Y.
    const int x = session().problem().x, y = session().problem().y, z = session().problem().z;
    const QString problem = QStringLiteral("problem %1 %2 %3 = %4 with %5 digits")
                                .arg(x)
                                .arg(mainUi().Label5->text())
                                .arg(y)
                                .arg(z)
                                .arg(countN);
    c.expect(mainUi().Label5->text() == drill::operationSign(drill::effectiveOperation(oper)),
             problem + QStringLiteral(", operation ") + str(oper));
    c.expect(
        mainUi().LabelX->text() == str(x) && mainUi().LabelY->text() == str(y),
        problem
            + QStringLiteral(" shown as %1 and %2").arg(mainUi().LabelX->text(), mainUi().LabelY->text()));
    c.expect(digitCount(x) == countN, problem + QStringLiteral(": X has other digits"));
    switch (oper) {
    case drill::Addition:
        c.expect(digitCount(y) == countN && z == x + y, problem);
        break;
    case drill::Subtraction:
        c.expect(digitCount(y) == countN && x >= y && z == x - y, problem);
        break;
    case drill::Multiplication:
        c.expect(digitCount(y) == countN && z == x * y, problem);
        break;
    case drill::Division: {
        const Range r = divisionFactors[std::clamp(countN, 1, 6)];
        c.expect(y >= r.lo && y <= r.hi && z >= r.lo && z <= r.hi && y * z == x, problem);
        break;
    }
    }

    // Hidden numbers, the show-numbers button and the hide timer.
    const bool hidden = mainUi().LabelX->isHidden();
    const bool vnRunning = hideTimer()->isActive();
    c.expect(mainUi().LabelY->isHidden() == hidden && mainUi().ButtonVN->isHidden() == !hidden,
             QStringLiteral("LabelX hidden %1, LabelY hidden %2, ButtonVN hidden %3")
                 .arg(str(hidden), str(mainUi().LabelY->isHidden()), str(mainUi().ButtonVN->isHidden())));
    c.expect(tmVN > 0 ? hidden != vnRunning : !hidden && !vnRunning,
             QStringLiteral("hide delay %1, numbers hidden %2, hide timer running %3")
                 .arg(tmVN)
                 .arg(str(hidden), str(vnRunning)));
    c.expect(!vnRunning || hideTimer()->interval() == tmVN * 1000,
             QStringLiteral("hide timer period %1 ms with a hide delay of %2")
                 .arg(hideTimer()->interval())
                 .arg(tmVN));

    // The problem clock: counts only the ticks it was given, and never on a
    // solved problem.
    c.expect(secondsTimer()->interval() == 1000,
             QStringLiteral("seconds timer period ") + str(secondsTimer()->interval()));
    c.expect(!(secondsTimer()->isActive() && session().isSolved()),
             QStringLiteral("seconds timer runs on a solved problem"));
    c.expect(session().secondsOnProblem() == expectedTag,
             QStringLiteral("seconds on the problem %1, %2 ticks delivered")
                 .arg(session().secondsOnProblem())
                 .arg(expectedTag));

    c.expect(mainWindow()->isVisible(), QStringLiteral("main window closed"));
    c.expect(programMessages.isEmpty(),
             QStringLiteral("messages: ") + programMessages.join(QStringLiteral(" | ")));
}

// What a step must have changed, judged against the snapshot before it.
struct Expected
{
    Snapshot s; // fields that must hold afterwards
    bool newProblem = false; // X, Y, Z drawn again: not compared
    bool comparePlays = true;
    std::function<void(Checks &)> extra;
};

void compareWith(Checks &c, const Expected &e, const Snapshot &a)
{
    const Snapshot &w = e.s;
    auto field = [&c](const char *name, const auto &want, const auto &got) {
        c.expect(want == got, QStringLiteral("%1 is %2, expected %3")
                                  .arg(QLatin1String(name), QVariant::fromValue(got).toString(),
                                       QVariant::fromValue(want).toString()));
    };
    field("answer row", w.row, a.row);
    field("solved", w.verno, a.verno);
    field("last wrong answer", w.neVr, a.neVr);
    field("solved count", w.pr, a.pr);
    field("errors", w.er, a.er);
    field("seconds", w.tm, a.tm);
    field("digits", w.countN, a.countN);
    field("operation", w.oper, a.oper);
    field("hide delay", w.tmVN, a.tmVN);
    if (!e.newProblem) {
        field("X", w.x, a.x);
        field("Y", w.y, a.y);
        field("Z", w.z, a.z);
    } else {
        c.expect(!mainUi().LabelX->isHidden() && mainUi().ButtonVN->isHidden() && secondsTimer()->isActive(),
                 QStringLiteral("a new problem with hidden numbers or a stopped clock"));
    }
    if (e.comparePlays)
        field("click sounds", w.plays, a.plays);
    field("settings window shown", w.settingsShown, a.settingsShown);
    field("help window shown", w.helpShown, a.helpShown);
    if (e.extra)
        e.extra(c);
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void randomClicks_data();
    void randomClicks();

private:
    void start(std::mt19937 &rng);

    WindowsFixture fixture;
};

void TestSoak::initTestCase()
{
    previousHandler = qInstallMessageHandler(recordMessage);
}

void TestSoak::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

void TestSoak::cleanup()
{
    fixture.tearDown();
    programMessages.clear();
}

// The program's start, with the drill's draws taken from the run's generator
// instead of the clock. Waiting for the window uses the event loop without
// its timers, so nothing ticks behind the soak's back.
void TestSoak::start(std::mt19937 &rng)
{
    fixture.createWindows(std::make_unique<CountingPlayer>());
    session().setRandomSource(std::make_unique<drill::ClockSeededRandom>(rng()));
    session().newProblem();
    mainWindow()->show();
    mainWindow()->activateWindow();
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

// clang-format off
void TestSoak::randomClicks_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 77u, 2024u})
        QTest::addRow("seed %u", seed) << seed;
}
// clang-format on

void TestSoak::randomClicks()
{
    QFETCH(quint32, seed);
    std::mt19937 rng(seed);
    WindowsFixture::clearConfig();
    playCount = 0;
    platformNotes = 0;
    start(rng);
    // What "ОК" last confirmed (at first, what the start brought up): a
    // restart comes back with it, whatever the settings window still shows.
    Snapshot confirmed = Snapshot::take();

    std::vector<Control> controls = allControls();
    std::deque<QString> trace;
    QMap<QString, int> seen; // how often each path was taken, for the summary
    int expectedTag = 0;
    int clicks = 0;
    int steps = 0;

    // Straight from the engine, whose output the standard fixes; the
    // library's distributions may differ between standard libraries.
    auto uniform = [&rng](double hi) { return hi * (static_cast<double>(rng()) / 4294967296.0); };
    auto fail = [&](const QString &why) {
        QString msg = QStringLiteral("seed %1, click %2 (step %3): %4\nlast steps:")
                          .arg(seed)
                          .arg(clicks)
                          .arg(steps)
                          .arg(why);
        for (const QString &t : trace)
            msg += QStringLiteral("\n  ") + t;
        return msg;
    };

    while (clicks < ClicksPerSeed) {
        ++steps;
        const Snapshot before = Snapshot::take();
        Expected e;
        e.s = before;
        QString label;

        // Candidates: every control a user can click now, and the timers'
        // ticks while they run.
        std::vector<std::pair<double, const Control *>> pool;
        double total = 0;
        const QString answerText = QString::number(before.z);
        for (const Control &c : controls) {
            if (!clickable(c))
                continue;
            double w = c.weight;
            // A user who has typed the answer tends to submit it, and one
            // who solved the problem tends to move on.
            if (c.role == Role::Answer && !before.verno && before.row == answerText)
                w = 15;
            else if (c.role == Role::Answer && before.verno)
                w = 4;
            pool.emplace_back(w, &c);
            total += w;
        }
        const double timer1Weight = secondsTimer()->isActive() ? 1.0 : 0.0;
        const double timerVNWeight = hideTimer()->isActive() ? 0.5 : 0.0;
        const double loopWeight = 0.5;
        double pick = uniform(total + timer1Weight + timerVNWeight + loopWeight);

        const Control *chosen = nullptr;
        for (const auto &[w, c] : pool) {
            if (pick < w) {
                chosen = c;
                break;
            }
            pick -= w;
        }

        if (!chosen) {
            if (pick < timer1Weight) {
                // One second passes on the problem clock.
                label = QStringLiteral("seconds tick");
                tick(secondsTimer());
                ++expectedTag;
                e.s.tag = expectedTag;
            } else if (pick < timer1Weight + timerVNWeight) {
                label = QStringLiteral("hide delay tick");
                tick(hideTimer());
                e.extra = [](Checks &c) {
                    c.expect(mainUi().LabelX->isHidden() && !mainUi().ButtonVN->isHidden(),
                             QStringLiteral("numbers still shown after the hide delay"));
                };
            } else {
                label = QStringLiteral("event loop");
                QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
            }
            ++seen[label];
        } else {
            ++clicks;
            const Control *c = chosen;
            // A user who knows the answer types its next digit.
            if (c->role == Role::Digit && !before.verno && answerText.startsWith(before.row)
                && before.row.size() < answerText.size() && uniform(1.0) < 0.7) {
                const QChar next = answerText.at(before.row.size());
                for (const Control &d : controls)
                    if (d.role == Role::Digit && static_cast<QAbstractButton *>(d.widget)->text() == next)
                        c = &d;
            }
            label = c->name;

            // Clicking into a window brings it to the front first, as the
            // window system does.
            if (QApplication::activeWindow() != c->window) {
                c->window->activateWindow();
                QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
                if (QApplication::activeWindow() != c->window)
                    QFAIL(qPrintable(
                        fail(QStringLiteral("%1 could not be activated").arg(c->window->objectName()))));
                label += QStringLiteral(" (after activating %1)").arg(c->window->objectName());
                ++seen[QStringLiteral("activation")];
            }

            const int tickIfOn = before.soundOn ? 1 : 0;
            switch (c->role) {
            case Role::Digit: {
                const QString digit = static_cast<QAbstractButton *>(c->widget)->text();
                const bool room = before.row.size() < 7;
                if (room)
                    e.s.row += digit;
                e.s.plays += room ? tickIfOn : 0;
                ++seen[room ? QStringLiteral("digit") : QStringLiteral("eighth digit refused")];
                break;
            }
            case Role::Clear:
                e.s.row.clear();
                e.s.plays += tickIfOn;
                break;
            case Role::Delete:
                e.s.row.chop(1);
                e.s.plays += tickIfOn;
                break;
            case Role::Answer:
                e.s.plays += tickIfOn;
                if (before.verno) {
                    ++seen[QStringLiteral("next problem")];
                    e.newProblem = true;
                } else if (before.row.isEmpty()) {
                    ++seen[QStringLiteral("empty answer")];
                } else if (before.row.toInt() == before.z) {
                    ++seen[QStringLiteral("right")];
                    ++seen[QStringLiteral("solved ") + mainUi().Label5->text()];
                    e.s.verno = true;
                    e.s.pr += 1;
                    e.s.tm += before.tag;
                } else {
                    ++seen[before.row == before.neVr ? QStringLiteral("same wrong again")
                                                     : QStringLiteral("wrong")];
                    if (before.row != before.neVr)
                        e.s.er += 1;
                    e.s.neVr = before.row;
                }
                break;
            case Role::OpenSettings:
                e.s.settingsShown = true;
                e.comparePlays = false; // showing restores the switch; checked below
                e.extra = [before](Checks &ch) {
                    ch.expect(playCount == before.plays + (settingsUi().CheckBoxSound->isChecked() ? 1 : 0),
                              QStringLiteral("click sounds %1 after opening the settings")
                                  .arg(playCount - before.plays));
                };
                break;
            case Role::OpenHelp:
                e.s.helpShown = true;
                e.s.plays += tickIfOn;
                break;
            case Role::ShowNumbers:
                e.s.plays += tickIfOn;
                e.extra = [](Checks &ch) {
                    ch.expect(!mainUi().LabelX->isHidden() && hideTimer()->isActive(),
                              QStringLiteral("numbers not back, or the hide delay not restarted"));
                };
                break;
            case Role::Exit:
                break; // handled after the click
            case Role::Ok:
                ++seen[QStringLiteral("settings confirmed")];
                confirmed = before;
                e.newProblem = true;
                e.s.countN = before.digitsChoice;
                e.s.oper = before.operationChoice;
                e.s.tmVN = before.delayChoice;
                e.s.verno = false;
                e.s.row.clear();
                e.s.neVr.clear();
                e.s.settingsShown = false;
                e.s.plays += tickIfOn;
                break;
            case Role::Cancel:
            case Role::SettingsCloseControl:
                ++seen[QStringLiteral("settings left")];
                e.s.settingsShown = false;
                e.comparePlays = false; // leaving puts the stored switch back first
                e.extra = [before, role = c->role](Checks &ch) {
                    const int want = role == Role::Cancel && settingsUi().CheckBoxSound->isChecked() ? 1 : 0;
                    ch.expect(playCount == before.plays + want,
                              QStringLiteral("click sounds %1 after leaving the settings")
                                  .arg(playCount - before.plays));
                };
                break;
            case Role::Reset:
                ++seen[QStringLiteral("statistics reset")];
                e.s.pr = e.s.er = e.s.tm = 0;
                e.s.plays += tickIfOn;
                break;
            case Role::DigitsChoice:
            case Role::OperationChoice:
            case Role::DelayChoice:
                e.s.plays += tickIfOn;
                e.extra = [r = static_cast<QAbstractButton *>(c->widget)](Checks &ch) {
                    ch.expect(r->isChecked(), QStringLiteral("the clicked choice is not marked"));
                };
                break;
            case Role::Sound:
                e.s.plays += tickIfOn; // only switching off ticks
                e.extra = [before](Checks &ch) {
                    ch.expect(settingsUi().CheckBoxSound->isChecked() != before.soundOn,
                              QStringLiteral("the sound switch did not toggle"));
                };
                break;
            case Role::HelpOk:
                e.s.helpShown = false;
                e.s.plays += tickIfOn;
                break;
            case Role::HelpText:
                break;
            case Role::HelpCloseControl:
                e.s.helpShown = false;
                break;
            }

            if (c->role == Role::SettingsCloseControl || c->role == Role::HelpCloseControl)
                c->window->close();
            else if (auto *button = qobject_cast<QAbstractButton *>(c->widget))
                clickControl(button);
            else
                QTest::mouseClick(c->widget, Qt::LeftButton);
            ++seen[c->name.section(u' ', 0, 0)];

            if (c->role == Role::Exit) {
                // The program ends here; it is started again the way it
                // starts, and must come back with the choices it had.
                Checks closed;
                closed.expect(!mainWindow()->isVisible() && !settingsDialog()->isVisible()
                                  && !helpWindow()->isVisible(),
                              QStringLiteral("a window still shown after \"выход\""));
                closed.expect(playCount == before.plays + tickIfOn, QStringLiteral("\"выход\" click sounds"));
                if (!closed.failure.isEmpty())
                    QFAIL(qPrintable(fail(closed.failure)));
                fixture.tearDown();
                start(rng);
                controls = allControls();
                expectedTag = 0;
                ++seen[QStringLiteral("restart")];
                e.newProblem = true;
                e.s = Snapshot{};
                e.s.countN = confirmed.digitsChoice;
                e.s.oper = confirmed.operationChoice;
                e.s.tmVN = confirmed.delayChoice;
                e.s.plays = playCount;
                e.extra = [confirmed](Checks &ch) {
                    ch.expect(settingsUi().GroupDigits->checkedId() == confirmed.digitsChoice
                                  && settingsUi().GroupOperation->checkedId() == confirmed.operationChoice
                                  && settingsUi().GroupDelay->checkedId() == confirmed.delayChoice
                                  && settingsUi().CheckBoxSound->isChecked() == confirmed.soundOn,
                              QStringLiteral("restart brought back other settings than the confirmed ones"));
                };
            }
        }

        if (e.newProblem) {
            expectedTag = 0;
            e.s.row.clear();
            e.s.verno = false;
            e.s.neVr.clear();
        }

        const Snapshot after = Snapshot::take();
        trace.push_back(QStringLiteral("#%1 %2 -> %3").arg(clicks).arg(label, after.brief()));
        if (trace.size() > TraceLength)
            trace.pop_front();

        Checks checks;
        checkState(checks, expectedTag);
        compareWith(checks, e, after);
        if (!checks.failure.isEmpty())
            QFAIL(qPrintable(fail(checks.failure)));
    }

    // A soak that never reached a path has not tested it.
    QStringList summary;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        summary.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    qInfo("seed %u: %d clicks in %d steps, %d platform warnings passed over: %s", seed, clicks, steps,
          platformNotes, qPrintable(summary.join(QStringLiteral(", "))));
    for (const char *path : {"right",
                             "wrong",
                             "same wrong again",
                             "empty answer",
                             "next problem",
                             "eighth digit refused",
                             "settings confirmed",
                             "settings left",
                             "statistics reset",
                             "restart",
                             "seconds tick",
                             "hide delay tick",
                             "event loop",
                             "MainWindow.ButtonVN",
                             "SettingsDialog.RadioButton9",
                             "SettingsDialog.CheckBoxSound",
                             "HelpWindow.Button1",
                             "HelpWindow.Memo1",
                             "solved +",
                             "solved -",
                             "solved *",
                             "solved :"}) {
        QVERIFY2(
            seen.value(QLatin1String(path)) > 0,
            qPrintable(QStringLiteral("seed %1 never reached \"%2\"").arg(seed).arg(QLatin1String(path))));
    }
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
