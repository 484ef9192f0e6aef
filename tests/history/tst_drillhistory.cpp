// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The drill session told to a real history file: what one solved problem
// leaves on each way to its answer, and where runs and segments begin (the
// start, "Сброс статистики", a change of the parameters, a review).

#include "DrillHistory.h"
#include "HistoryFixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace history;
using historytest::at;

namespace {

// Every draw the lowest: three digits make 100 + 100.
class LowestDraw final : public drill::RandomSource
{
public:
    // Zero lies within any positive bound, so this source serves every operation and size: after
    // the change to two-digit subtraction it gives 10 - 10 = 0.
    int random(int) override { return 0; }
};

} // namespace

class TestDrillHistory : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test and before each data row, so every row starts with an
    // empty history file.
    void init();
    void cleanup();

    void onePathEach_data();
    void onePathEach();
    void runsAndSegments();
    void reviewIsARunOfItsOwn();

private:
    void type(const QString &digits);
    // The empty filter lets every row through, and the tests index the result in the order the
    // problems were solved.
    QList<ProblemRecord> recorded() { return store->problems({}); }

    std::unique_ptr<QTemporaryDir> dir;
    // The store's clock reads this object through a captured pointer, so it is declared before the
    // store and outlives it.
    historytest::ManualClock clock;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<drill::Session> session;
    std::unique_ptr<DrillHistory> feed;
    // Milliseconds for the session's clock. init() does not set it back, so it grows from row to
    // row; only differences between two moments may be compared.
    qint64 monotonic = 0;
};

void TestDrillHistory::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    clock.now = at(QDate(2026, 3, 10), 9);
    HistoryStore::Options options;
    options.path = QFile::encodeName(dir->filePath(QStringLiteral("history.sqlite")));
    options.clock = clock.clock();
    store = std::make_unique<HistoryStore>(options);
    session = std::make_unique<drill::Session>(std::make_unique<LowestDraw>());
    session->setMonotonicClock([this] { return monotonic; });
    // Built before start(), so the feed is already in place when the first run begins.
    feed = std::make_unique<DrillHistory>(*session, *store);
    // The last value, 2, is the delay that onePathEach() expects back as hideDelaySeconds.
    session->start(drill::Parameters{3, drill::Addition, 2});
    // Time counts only while the clock runs; without this call the waits would not show up in the
    // record.
    session->setClockRunning(true);
}

// Takes things down in the reverse order of init(): the feed was built on the session and the
// store, and the database must be closed before its folder is removed.
void TestDrillHistory::cleanup()
{
    feed.reset();
    session.reset();
    store.reset();
    dir.reset();
}

// Clears the row first, so digits left from an earlier wrong answer cannot join the new ones. It
// only fills the row; the caller submits it with answer().
void TestDrillHistory::type(const QString &digits)
{
    session->clearAnswer();
    for (const QChar c : digits)
        session->typeDigit(QString(c));
}

// clang-format off
void TestDrillHistory::onePathEach_data()
{
    // Answers with the milliseconds before each; the numbers shown again;
    // what the record must hold.
    QTest::addColumn<QList<int>>("answers");
    // Paired with the answers by index, so both lists in a row need the same length.
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<qint64>>("wrong");
    QTest::addColumn<qint64>("toFirst");
    QTest::addColumn<qint64>("toRight");

    QTest::newRow("right the first time") << QList<int>{200} << QList<int>{3200} << 0 << QList<qint64>{}
                                          << qint64(3200) << qint64(3200);
    QTest::newRow("wrong, then right") << QList<int>{190, 200} << QList<int>{1000, 2000} << 0
                                       << QList<qint64>{190} << qint64(1000) << qint64(3000);
    // The repeated 190 is recorded once, but its wait still counts: 1000 + 500 + 500 = 2000 ms to
    // the right answer.
    QTest::newRow("the same wrong answer twice") << QList<int>{190, 190, 200} << QList<int>{1000, 500, 500} << 0
                                                 << QList<qint64>{190} << qint64(1000) << qint64(2000);
    QTest::newRow("hidden numbers shown again") << QList<int>{200} << QList<int>{4000} << 2 << QList<qint64>{}
                                                << qint64(4000) << qint64(4000);
}
// clang-format on

void TestDrillHistory::onePathEach()
{
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, waits);
    QFETCH(int, shown);
    QFETCH(QList<qint64>, wrong);
    QFETCH(qint64, toFirst);
    QFETCH(qint64, toRight);
    for (int i = 0; i < shown; ++i)
        session->showNumbersAgain();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // Time moves before the answer is given, so each wait belongs to the answer that follows
        // it.
        monotonic += waits.at(i);
        type(QString::number(answers.at(i)));
        session->answer();
    }
    // Read without moving to the next problem: the right answer itself writes the row, and wrong
    // answers on the way add no rows of their own.
    const QList<ProblemRecord> rows = recorded();
    QCOMPARE(rows.size(), 1);
    const ProblemRecord &r = rows.first();
    QCOMPARE(r.operation, 1);
    QCOMPARE(r.digits, 3);
    QCOMPARE(r.x, 100);
    QCOMPARE(r.y, 100);
    QCOMPARE(r.result, 200);
    QCOMPARE(r.wrongAnswers, wrong);
    QCOMPARE(r.msToFirstAnswer, toFirst);
    QCOMPARE(r.msToRightAnswer, toRight);
    QCOMPARE(r.hideDelaySeconds, 2);
    QCOMPARE(r.showNumbersPresses, shown);
    QCOMPARE(r.localDate, QDate(2026, 3, 10));
    QVERIFY(!r.review);
}

void TestDrillHistory::runsAndSegments()
{
    // The first answer() checks the typed digits and the second one moves on, so each call leaves
    // the session on a fresh, unsolved problem.
    const auto solve = [this] {
        type(QString::number(session->problem().z));
        QCOMPARE(session->answer(), drill::Verdict::Right);
        session->answer(); // the next problem
    };
    solve();
    // A change of the parameters: a new segment of the same run.
    session->start(drill::Parameters{2, drill::Subtraction, 2});
    solve();
    // The same parameters again change nothing.
    session->start(drill::Parameters{2, drill::Subtraction, 2});
    solve();
    // "Сброс статистики": a new run.
    session->resetStatistics();
    solve();

    const QList<ProblemRecord> rows = recorded();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).runId, rows.at(1).runId);
    QCOMPARE(rows.at(0).segment, 1);
    QCOMPARE(rows.at(1).segment, 2);
    QCOMPARE(rows.at(1).operation, 2);
    QCOMPARE(rows.at(2).segment, 2);
    QVERIFY(rows.at(3).runId != rows.at(2).runId);
    QCOMPARE(rows.at(3).segment, 1);
    // The first three rows share one run, and only the reset opened the second.
    QCOMPARE(store->runs({}).size(), 2);
}

void TestDrillHistory::reviewIsARunOfItsOwn()
{
    // A wrong 201 before the right 200 puts the drill's problem on the miss list; both answers
    // belong to one row.
    type(QStringLiteral("201"));
    session->answer();
    type(QStringLiteral("200"));
    session->answer();
    QCOMPARE(store->misses().size(), 1);

    // Copies the problem just missed. The second one was never answered before, so the review is
    // seen to take what it is handed, not only what the store lists.
    drill::Problem miss;
    miss.x = 100;
    miss.y = 100;
    miss.z = 200;
    miss.op = drill::Addition;
    miss.digits = 3;
    drill::Problem other;
    other.x = 72;
    other.y = 8;
    other.z = 9;
    other.op = drill::Division;
    other.digits = 2;
    session->startReview({miss, other});
    type(QStringLiteral("200"));
    session->answer();
    session->answer();
    type(QStringLiteral("9"));
    session->answer();
    session->answer(); // the review ends
    // The session is back to its own parameters here, so this is again a drawn three-digit sum.
    type(QString::number(session->problem().z));
    session->answer();

    const QList<ProblemRecord> rows = recorded();
    QCOMPARE(rows.size(), 4);
    QVERIFY(!rows.at(0).review);
    QVERIFY(rows.at(1).review && rows.at(2).review);
    QCOMPARE(rows.at(1).runId, rows.at(2).runId);
    QVERIFY(rows.at(1).runId != rows.at(0).runId);
    // Each review problem keeps its own operation and digits.
    QCOMPARE(rows.at(2).operation, 4);
    QCOMPARE(rows.at(2).digits, 2);
    // After the review, a run of the drill again.
    QVERIFY(!rows.at(3).review);
    QVERIFY(rows.at(3).runId != rows.at(2).runId);
    QCOMPARE(rows.at(3).operation, 1);
}

QTEST_GUILESS_MAIN(TestDrillHistory)
#include "tst_drillhistory.moc"
