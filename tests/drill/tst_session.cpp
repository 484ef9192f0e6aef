// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the session knows of a problem beyond its verdict, for the history:
// its clock in milliseconds, running only while the window says so; the
// first and the right answer's moments; the wrong answers counted; the
// numbers shown again. And a review of missed problems, which comes before
// the drawn ones and leaves the parameters as they were.

#include "DrillSession.h"
#include "ScriptedRandom.h"

#include <QSignalSpy>
#include <QTest>

using namespace drill;

namespace {

// Every draw the lowest: with three digits, 100 + 100 = 200.
class LowestDraw final : public RandomSource
{
public:
    int random(int) override { return 0; }
};

struct Fixture
{
    qint64 now = 1000;
    Session session{std::make_unique<LowestDraw>()};
    Fixture()
    {
        session.setMonotonicClock([this] { return now; });
        session.start(Parameters{3, Addition, 0});
    }
    void type(const QString &digits)
    {
        session.clearAnswer();
        for (const QChar c : digits)
            session.typeDigit(QString(c));
    }
};

Problem reviewProblem(int x, int y, Operation op, int digits)
{
    Problem p;
    p.x = x;
    p.y = y;
    p.op = op;
    p.digits = digits;
    p.z = op == Addition ? x + y : op == Subtraction ? x - y : op == Multiplication ? x * y : x / y;
    return p;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void problemFacts_data();
    void problemFacts();
    void numbersShownAgainCountPerProblem();
    void reviewComesFirstAndEnds();
    void signalsForTheHistory();
};

// clang-format off
void TestSession::problemFacts_data()
{
    // Steps, one after another: "run" / "pause" the clock, "+N"
    // milliseconds pass, "=T" answer T. Then what the session holds when the problem is solved.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<qint64>("toFirst");
    QTest::addColumn<qint64>("toRight");
    QTest::addColumn<QList<qint64>>("wrong");

    QTest::newRow("right at once") << QStringLiteral("run +2500 =200") << qint64(2500) << qint64(2500)
                                   << QList<qint64>{};
    QTest::newRow("wrong, then right") << QStringLiteral("run +1000 =190 +1500 =200")
                                       << qint64(1000) << qint64(2500) << QList<qint64>{190};
    QTest::newRow("the same wrong answer twice counts once")
        << QStringLiteral("run +1000 =190 +500 =190 +500 =200")
        << qint64(1000) << qint64(2000) << QList<qint64>{190};
    QTest::newRow("another wrong in between counts again")
        << QStringLiteral("run +100 =190 +100 =210 +100 =190 +100 =200")
        << qint64(100) << qint64(400) << QList<qint64>{190, 210, 190};
    QTest::newRow("the clock paused by another window")
        << QStringLiteral("run +1000 pause +60000 run +500 =200")
        << qint64(1500) << qint64(1500) << QList<qint64>{};
    QTest::newRow("an empty row is no answer") << QStringLiteral("run +300 = +300 =200")
                                               << qint64(600) << qint64(600) << QList<qint64>{};
}
// clang-format on

void TestSession::problemFacts()
{
    QFETCH(QString, steps);
    QFETCH(qint64, toFirst);
    QFETCH(qint64, toRight);
    QFETCH(QList<qint64>, wrong);
    Fixture f;
    QCOMPARE(f.session.problem().z, 200);
    QCOMPARE(f.session.millisecondsToFirstAnswer(), qint64(-1));
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("run"))
            f.session.setClockRunning(true);
        else if (step == QLatin1String("pause"))
            f.session.setClockRunning(false);
        else if (step.startsWith(QLatin1Char('+')))
            f.now += step.mid(1).toLongLong();
        else {
            f.type(step.mid(1));
            f.session.answer();
        }
    }
    QVERIFY(f.session.isSolved());
    QCOMPARE(f.session.millisecondsToFirstAnswer(), toFirst);
    QCOMPARE(f.session.millisecondsToRightAnswer(), toRight);
    QCOMPARE(f.session.wrongAnswers(), wrong);

    // The next problem starts its own clock and its own books.
    f.now += 700;
    f.session.answer();
    QCOMPARE(f.session.millisecondsOnProblem(), qint64(0));
    QCOMPARE(f.session.millisecondsToFirstAnswer(), qint64(-1));
    QVERIFY(f.session.wrongAnswers().isEmpty());
}

void TestSession::numbersShownAgainCountPerProblem()
{
    Fixture f;
    f.session.showNumbersAgain();
    f.session.showNumbersAgain();
    QCOMPARE(f.session.numbersShownAgain(), 2);
    f.session.newProblem();
    QCOMPARE(f.session.numbersShownAgain(), 0);
}

void TestSession::reviewComesFirstAndEnds()
{
    Fixture f;
    const Parameters before = f.session.parameters();
    QSignalSpy changed(&f.session, &Session::reviewChanged);
    const QList<Problem> misses{reviewProblem(12, 34, Addition, 2), reviewProblem(72, 8, Division, 2)};
    f.session.startReview(misses);
    QVERIFY(f.session.inReview());
    QCOMPARE(f.session.reviewPosition(), 1);
    QCOMPARE(f.session.reviewLength(), 2);
    QCOMPARE(f.session.problem().x, 12);
    QCOMPARE(f.session.problem().digits, 2);

    // Checked like any problem: a wrong answer counts, the right one solves.
    f.type(QStringLiteral("45"));
    QCOMPARE(f.session.answer(), Verdict::Wrong);
    f.type(QStringLiteral("46"));
    QCOMPARE(f.session.answer(), Verdict::Right);
    QCOMPARE(f.session.statistics().errors, 1);
    QCOMPARE(f.session.statistics().solved, 1);

    QCOMPARE(f.session.answer(), Verdict::NextProblem);
    QCOMPARE(f.session.reviewPosition(), 2);
    QCOMPARE(f.session.problem().op, Division);
    f.type(QStringLiteral("9"));
    QCOMPARE(f.session.answer(), Verdict::Right);

    // After the last one the drill goes on as chosen, its parameters untouched.
    QCOMPARE(f.session.answer(), Verdict::NextProblem);
    QVERIFY(!f.session.inReview());
    QCOMPARE(f.session.problem().z, 200);
    QVERIFY(f.session.parameters() == before);
    QCOMPARE(changed.size(), 3); // began, moved on, ended

    // Nothing to review starts nothing.
    f.session.startReview({});
    QVERIFY(!f.session.inReview());
    QCOMPARE(changed.size(), 3);
}

void TestSession::signalsForTheHistory()
{
    Fixture f;
    QSignalSpy parameters(&f.session, &Session::parametersChanged);
    QSignalSpy reset(&f.session, &Session::statisticsReset);
    // The same parameters again are no change.
    f.session.start(f.session.parameters());
    QCOMPARE(parameters.size(), 0);
    f.session.start(Parameters{2, Subtraction, 3});
    QCOMPARE(parameters.size(), 1);
    f.session.resetStatistics();
    QCOMPARE(reset.size(), 1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
