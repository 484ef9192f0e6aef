// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillSession.h"

#include <QTest>

using namespace drill;

// Tests a drill session and the functions that judge answers and word them, without a window.
// sessionFor() starts a session with a chosen result, Driver turns a string of keys into calls on
// it and follows its signals, and clickSequences() compares the session's own state with what the
// signals showed. Driver connects after start(), so it misses the first problemChanged and begins
// with the values of a fresh problem. startTakesTheParameters() drives a session of its own; the
// other tests call the functions directly. The two enums are metatypes because data tables use
// them as columns.
Q_DECLARE_METATYPE(drill::AnswerState)
Q_DECLARE_METATYPE(drill::Verdict)

namespace {

// Draws the same number every time: with addition of `digits` digits both
// operands are the same, so a test picks its result.
class SameDraw final : public RandomSource
{
public:
    explicit SameDraw(int value)
        : value(value)
    {
    }
    // The requested range is ignored, so whoever picks the value must keep it within what the
    // generator may draw.
    int random(int) override { return value; }

private:
    const int value;
};

// A session whose every problem is an addition with the given even result:
// z / 2 + z / 2.
std::unique_ptr<Session> sessionFor(int z)
{
    // The result must be even and at least 2: an odd one loses its remainder here, and
    // clickSequences() would then stop at its check of z.
    const int operand = z / 2;
    int digits = 1;
    int lowest = 1;
    // Finds the digit count and the smallest number with that many digits. For z = 1999998 the
    // operand is 999999, which ends with lowest = 100000 and digits = 6.
    while (operand >= lowest * 10) {
        lowest *= 10;
        ++digits;
    }
    // The generator adds the draw to the smallest number of that length, so the draw is the
    // distance from it: for z = 12 the operand is 6 and the draw 5, for z = 4 it is 2 and the draw
    // 1.
    auto session = std::make_unique<Session>(std::make_unique<SameDraw>(operand - lowest));
    session->start({digits, Addition, 0});
    return session;
}

// Plays a sequence of clicks against the session the way the main window
// hands them on: digit keys, "X", "<", the answer button "=", "N" for a new
// problem made by the settings' "ОК", "R" for "Сброс статистики", and "tS"
// for S seconds on the problem's clock, which stops once it is solved. What
// the window would show is followed from the session's signals alone.
struct Driver
{
    // The session is borrowed and must outlive the driver. The lambdas keep this driver's address
    // while the session is their context object, so destroying the driver does not disconnect
    // them: the session must not emit afterwards, and the driver must not be copied or moved in
    // use.
    explicit Driver(Session &session)
        : session(session)
    {
        // A new problem is what turns the look back to Waiting; the verdict NextProblem does not
        // do it below.
        QObject::connect(&session, &Session::problemChanged, &session,
                         [this] { look = AnswerState::Waiting; });
        // Ignored, RepeatedWrong and NextProblem leave the look as it was, so a second press on
        // the same wrong answer stays Wrong.
        QObject::connect(&session, &Session::judged, &session, [this](Verdict v) {
            if (v == Verdict::Right)
                look = AnswerState::Right;
            else if (v == Verdict::Wrong)
                look = AnswerState::Wrong;
        });
        QObject::connect(&session, &Session::answerRowChanged, &session,
                         [this](const QString &row) { shownRow = row; });
        QObject::connect(&session, &Session::statisticsChanged, &session, [this] {
            // Inside the constructor the plain name means the parameter, which this lambda does
            // not capture; this-> reaches the member.
            const Statistics &s = this->session.statistics();
            shownStatistics = {problemsText(s.solved), errorsText(s.errors), timeText(s.seconds, s.solved)};
        });
    }

    void click(const QString &key)
    {
        // The size check comes first because at(0) needs a character: two spaces in a row in a
        // click string give an empty key, which ends as unknown.
        if (key.size() == 1 && key.at(0).isDigit()) {
            session.typeDigit(key);
        } else if (key == u"X") {
            session.clearAnswer();
        } else if (key == u"<") {
            session.eraseDigit();
        } else if (key == u"N") {
            session.newProblem();
        } else if (key == u"R") {
            session.resetStatistics();
        } else if (key.startsWith(u't')) {
            // isSolved() is asked before each tick, so the clock stands still on a solved problem:
            // "t4 1 2 = t9" ticks four times, not thirteen.
            for (int i = key.mid(1).toInt(); i > 0 && !session.isSolved(); --i)
                session.tick();
        } else if (key == u"=") {
            session.answer();
        } else {
            // QFAIL marks the test as failed and leaves this method alone; the caller's loop goes
            // on with the next key.
            QFAIL(qPrintable(QStringLiteral("unknown key ") + key));
        }
    }

    Session &session;
    AnswerState look = AnswerState::Waiting;
    QString shownRow;
    // The texts for zero counts, since statisticsChanged may not come at all in a sequence without
    // a counted answer.
    QStringList shownStatistics{problemsText(0), errorsText(0), timeText(0, 0)};
};

} // namespace

// Qt Test finds the private slots through the meta-object, and as the class lives in a .cpp file,
// its moc output has to be included at the end.
class TestAnswer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // per row it added.
    void clickSequences_data();
    void clickSequences();
    void judgeTrimmedText_data();
    void judgeTrimmedText();
    void startTakesTheParameters();
    void looks();
    void spokenVerdict_data();
    void spokenVerdict();
    void spokenProblemAndRow();
};

// clang-format off
void TestAnswer::clickSequences_data()
{
    QTest::addColumn<int>("z");
    QTest::addColumn<QString>("clicks");
    // The row, counts and look expected after the last key; pr is problems solved, er errors and
    // tm seconds.
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("pr");
    QTest::addColumn<int>("er");
    QTest::addColumn<int>("tm");
    QTest::addColumn<QString>("tmLabel");
    QTest::addColumn<AnswerState>("look");

    const QString shortTime = QStringLiteral("Время [сек]: 0");

    // The row is full at seven digits, so 8 and 9 are dropped rather than pushing out the first
    // ones.
    QTest::newRow("seven digits at most") << 4 << "1 2 3 4 5 6 7 8 9" << "1234567" << 0 << 0 << 0
                                          << shortTime << AnswerState::Waiting;
    QTest::newRow("delete-last on an empty row") << 4 << "< 4 < <" << "" << 0 << 0 << 0
                                                 << shortTime << AnswerState::Waiting;
    QTest::newRow("clear then type") << 4 << "1 2 X 3" << "3" << 0 << 0 << 0 << shortTime
                                     << AnswerState::Waiting;
    // The three ticks stay on the problem's clock; they reach the statistics with a right answer,
    // so the total is still 0 here.
    QTest::newRow("empty submit changes nothing") << 4 << "t3 =" << "" << 0 << 0 << 0 << shortTime
                                                  << AnswerState::Waiting;
    QTest::newRow("leading zeros are right") << 12 << "t7 0 0 1 2 =" << "0012" << 1 << 0 << 7
                                             << "Время [сек]: 7    (на 1 пр.: 7 c.)"
                                             << AnswerState::Right;
    QTest::newRow("same wrong answer twice counts once")
        << 12 << "1 3 = =" << "13" << 0 << 1 << 0 << shortTime << AnswerState::Wrong;
    // The texts judged are 13, 14 and 13. A wrong answer is compared with the last wrong one, not
    // with all earlier ones, so the second 13 counts again.
    QTest::newRow("wrong A, wrong B, wrong A counts three")
        << 12 << "1 3 = < 4 = < 3 =" << "13" << 0 << 3 << 0 << shortTime << AnswerState::Wrong;
    // Repeats are recognised by text, not by value, although a right answer is judged by value and
    // may have leading zeros.
    QTest::newRow("07 and 7 are different wrong texts")
        << 12 << "0 7 = < < 7 =" << "7" << 0 << 2 << 0 << shortTime << AnswerState::Wrong;
    // The clock runs on through a wrong answer: 2 s before it and 1 s after it make 3.
    QTest::newRow("right after wrong keeps the error")
        << 12 << "t2 1 3 = < t1 2 =" << "12" << 1 << 1 << 3
        << "Время [сек]: 3    (на 1 пр.: 3 c.)" << AnswerState::Right;
    // The first press is right, the second moves on to a new problem with an empty row, and the
    // third submits that empty row, which changes nothing.
    QTest::newRow("two clicks after a right answer")
        << 12 << "1 2 = = =" << "" << 1 << 0 << 0 << "Время [сек]: 0    (на 1 пр.: 0 c.)"
        << AnswerState::Waiting;
    QTest::newRow("seconds stop after a right answer")
        << 12 << "t4 1 2 = t9" << "12" << 1 << 0 << 4 << "Время [сек]: 4    (на 1 пр.: 4 c.)"
        << AnswerState::Right;
    QTest::newRow("seven-digit right answer for six-digit addition")
        << 1999998 << "1 9 9 9 9 9 8 =" << "1999998" << 1 << 0 << 0
        << "Время [сек]: 0    (на 1 пр.: 0 c.)" << AnswerState::Right;
    // The 30 seconds and the typed 1 go with the skipped problem, leaving 4 s and one solved.
    QTest::newRow("a problem skipped by OK adds no seconds")
        << 12 << "t30 1 N t4 1 2 =" << "12" << 1 << 0 << 4
        << "Время [сек]: 4    (на 1 пр.: 4 c.)" << AnswerState::Right;
    // 5 s and 2 s make 7 over two problems, and 7 / 2 is 3 in whole seconds. The second "=" in the
    // middle fetches the next problem.
    QTest::newRow("average drops the remainder")
        << 12 << "t5 1 2 = = t2 1 2 =" << "12" << 2 << 0 << 7
        << "Время [сек]: 7    (на 1 пр.: 3 c.)" << AnswerState::Right;
    // Digits can still be typed after a right answer, so the row grows to 1213 without being
    // judged, and the reset clears the counts but neither the row nor the look.
    QTest::newRow("reset on a solved problem keeps it solved")
        << 12 << "t5 1 2 = 1 3 R" << "1213" << 0 << 0 << 0 << shortTime << AnswerState::Right;
    QTest::newRow("after a reset the next right answer is the first")
        << 12 << "t5 1 2 = R = t3 1 2 =" << "12" << 1 << 0 << 3
        << "Время [сек]: 3    (на 1 пр.: 3 c.)" << AnswerState::Right;
    // The reset leaves 13 in the row, so the next digit makes 131; its error is the first one
    // after the reset.
    QTest::newRow("reset between wrong answers")
        << 12 << "1 3 = R 1 =" << "131" << 0 << 1 << 0 << shortTime << AnswerState::Wrong;
}
// clang-format on

void TestAnswer::clickSequences()
{
    QFETCH(int, z);
    QFETCH(QString, clicks);
    QFETCH(QString, row);
    QFETCH(int, pr);
    QFETCH(int, er);
    QFETCH(int, tm);
    QFETCH(QString, tmLabel);
    QFETCH(AnswerState, look);

    const std::unique_ptr<Session> session = sessionFor(z);
    // Checks the helper itself: if the generator built its operands differently, the expectations
    // below would be about another problem.
    QCOMPARE(session->problem().z, z);
    Driver d(*session);
    for (const QString &key : clicks.split(QLatin1Char(' ')))
        d.click(key);

    // Each result is checked in the session and again as followed from signals, so a change that
    // is stored but not announced fails too.
    QCOMPARE(session->answerRow(), row);
    QCOMPARE(d.shownRow, row);
    QCOMPARE(session->statistics().solved, pr);
    QCOMPARE(session->statistics().errors, er);
    QCOMPARE(session->statistics().seconds, tm);
    // The labels are spelled out here instead of calling problemsText() and errorsText(), which
    // Driver uses, so a change in their wording shows.
    QCOMPARE(d.shownStatistics, (QStringList{QStringLiteral("Примеров: ") + QString::number(pr),
                                             QStringLiteral("Ошибок: ") + QString::number(er), tmLabel}));
    QCOMPARE(d.look, look);
}

// clang-format off
void TestAnswer::judgeTrimmedText_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("verno");
    QTest::addColumn<QString>("lastWrong");
    // Held as int, unlike the look column above, and the verdict is cast to match when compared.
    QTest::addColumn<int>("verdict");

    QTest::newRow("blanks around a right answer") << " 0012\t" << false << "" << int(Verdict::Right);
    QTest::newRow("only blanks") << " \n " << false << "" << int(Verdict::Ignored);
    QTest::newRow("solved wins over the row") << "99" << true << "" << int(Verdict::NextProblem);
    // Being solved is decided before the row is looked at; otherwise an empty row would give
    // Ignored.
    QTest::newRow("solved with an empty row") << "" << true << "" << int(Verdict::NextProblem);
    QTest::newRow("blanks do not make a new wrong text")
        << " 13 " << false << "13" << int(Verdict::RepeatedWrong);
    QTest::newRow("not a number is wrong, not a crash") << "1x" << false << "" << int(Verdict::Wrong);
}
// clang-format on

void TestAnswer::judgeTrimmedText()
{
    QFETCH(QString, row);
    QFETCH(bool, verno);
    QFETCH(QString, lastWrong);
    QFETCH(int, verdict);
    // The result is 12 in every row of the table, so " 0012\t" is right and 13 is wrong.
    QCOMPARE(int(judge(row, verno, 12, lastWrong)), verdict);
}

// The parameters count from the next problem on: start() draws one with
// them at once, setParameters() leaves the problem on the screen alone.
void TestAnswer::startTakesTheParameters()
{
    Session session(std::make_unique<SameDraw>(0));
    int problems = 0;
    // Connected before start(), so the problem that start() draws is counted as the first.
    QObject::connect(&session, &Session::problemChanged, &session, [&problems] { ++problems; });

    session.start({2, Multiplication, 5});
    QCOMPARE(problems, 1);
    QCOMPARE(session.parameters(), (Parameters{2, Multiplication, 5}));
    QCOMPARE(session.problem().op, Multiplication);
    // A draw of 0 gives the smallest two-digit number for both operands: 10 * 10 = 100.
    QCOMPARE((QList<int>{session.problem().x, session.problem().y, session.problem().z}),
             (QList<int>{10, 10, 100}));

    session.typeDigit(QStringLiteral("7"));
    session.tick();
    session.setParameters({1, Subtraction, 0});
    QCOMPARE(problems, 1);
    QCOMPARE(session.problem().op, Multiplication);
    QCOMPARE(session.answerRow(), QStringLiteral("7"));
    QCOMPARE(session.secondsOnProblem(), 1);

    // A new problem starts from an empty row and its own clock.
    session.newProblem();
    QCOMPARE(problems, 2);
    // The parameters set earlier take effect here, with the first problem drawn after them.
    QCOMPARE(session.problem().op, Subtraction);
    QCOMPARE(session.answerRow(), QString());
    QCOMPARE(session.secondsOnProblem(), 0);
}

// The answer button's colours and texts are the design's: this pins them,
// so that a change to them is made on purpose and not by accident.
void TestAnswer::looks()
{
    const AnswerLook waiting = answerLook(AnswerState::Waiting);
    const AnswerLook right = answerLook(AnswerState::Right);
    const AnswerLook wrong = answerLook(AnswerState::Wrong);
    QCOMPARE((QList<quint32>{waiting.tint, waiting.fontColour}), (QList<quint32>{0xFFFFFF00u, 0xFF000000u}));
    QCOMPARE((QList<quint32>{right.tint, right.fontColour}), (QList<quint32>{0xFF008000u, 0xFF006400u}));
    QCOMPARE((QList<quint32>{wrong.tint, wrong.fontColour}), (QList<quint32>{0xFFFF0000u, 0xFF8B0000u}));
    QCOMPARE(waiting.text, QStringLiteral("Дать ответ"));
    QCOMPARE(right.text, QStringLiteral("ВЕРНО! Следующий."));
    QCOMPARE(wrong.text, QStringLiteral("Ошибка! Введите верный ответ."));
}

// What a screen reader says after an answer: the counts the screen shows,
// with "секунда" in the form Russian gives each number.
// clang-format off
void TestAnswer::spokenVerdict_data()
{
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<int>("solved");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("said");

    // The total and the average are each declined on their own: 21 s over 21 problems gives "21
    // секунда" and "1 секунда", 12 s over 6 gives "12 секунд" and "2 секунды".
    QTest::newRow("first right, 4 s") << Verdict::Right << 1 << 0 << 4
        << QStringLiteral("Верно! Примеров: 1. Ошибок: 0. Время: 4 секунды, на пример 4 секунды.");
    QTest::newRow("21 s, 1 s each") << Verdict::Right << 21 << 2 << 21
        << QStringLiteral("Верно! Примеров: 21. Ошибок: 2. Время: 21 секунда, на пример 1 секунда.");
    // 111 ends in 1 but also in 11, so the last two digits have to be looked at before the last
    // one.
    QTest::newRow("11 and 12 to 14 take the plural") << Verdict::Right << 1 << 0 << 111
        << QStringLiteral("Верно! Примеров: 1. Ошибок: 0. Время: 111 секунд, на пример 111 секунд.");
    QTest::newRow("12 s") << Verdict::Right << 6 << 0 << 12
        << QStringLiteral("Верно! Примеров: 6. Ошибок: 0. Время: 12 секунд, на пример 2 секунды.");
    QTest::newRow("114 s, 57 s each") << Verdict::Right << 2 << 0 << 114
        << QStringLiteral("Верно! Примеров: 2. Ошибок: 0. Время: 114 секунд, на пример 57 секунд.");
    QTest::newRow("0 s") << Verdict::Right << 1 << 0 << 0
        << QStringLiteral("Верно! Примеров: 1. Ошибок: 0. Время: 0 секунд, на пример 0 секунд.");
    // A reset between the press and the saying leaves no problems to share
    // the time among.
    QTest::newRow("right with nothing counted") << Verdict::Right << 0 << 0 << 0
        << QStringLiteral("Верно! Примеров: 0. Ошибок: 0. Время: 0 секунд.");
    QTest::newRow("wrong") << Verdict::Wrong << 0 << 3 << 9
        << QStringLiteral("Ошибка! Введите верный ответ. Ошибок: 3.");
    // A repeated wrong answer adds no error, so the count is left out of what is said.
    QTest::newRow("the same wrong again") << Verdict::RepeatedWrong << 0 << 3 << 9
        << QStringLiteral("Ошибка! Введите верный ответ.");
    QTest::newRow("empty row") << Verdict::Ignored << 0 << 0 << 0 << QString();
    QTest::newRow("next problem") << Verdict::NextProblem << 1 << 0 << 5 << QString();
}
// clang-format on

void TestAnswer::spokenVerdict()
{
    QFETCH(Verdict, verdict);
    QFETCH(int, solved);
    QFETCH(int, errors);
    QFETCH(int, seconds);
    QFETCH(QString, said);
    // The namespace is needed: inside this class the plain name finds the test slot, which hides
    // the function in spite of the using directive.
    QCOMPARE(drill::spokenVerdict(verdict, Statistics{solved, errors, seconds}), said);
}

void TestAnswer::spokenProblemAndRow()
{
    const QList<std::pair<Operation, QString>> operations{
        {Addition, QStringLiteral("Пример: 120 плюс 7")},
        {Subtraction, QStringLiteral("Пример: 120 минус 7")},
        {Multiplication, QStringLiteral("Пример: 120 умножить на 7")},
        {Division, QStringLiteral("Пример: 120 разделить на 7")},
    };
    // The result is given as 0, which fits none of the four operations: the sentence is built from
    // the operands and the operation alone.
    for (const auto &[op, said] : operations)
        QCOMPARE(spokenProblem(Problem{120, 7, 0, op}), said);
    // The row is spoken as typed text, so the leading zero stays.
    QCOMPARE(spokenAnswerRow(QStringLiteral("042")), QStringLiteral("Ответ: 042"));
    QCOMPARE(spokenAnswerRow(QString()), QStringLiteral("Ответ пуст"));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestAnswer)
#include "tst_answer.moc"
