// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the history window reads: the summary on a small history whose
// figures are worked out by hand, the segments, runs, hard problems and the
// operation × digits grid, the table models over them, the CSV export, the
// miss list with its way out, and clearing the history.

#include "HistoryFixture.h"
#include "HistoryRecorder.h"
#include "HistoryTables.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace history;
using namespace historytest;

// Lets a Filter travel through QVariant, which the data columns and QFETCH use. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(history::Filter)

namespace {

// The fixed day that the fixture's dates and the store's clock are both counted from, so periods
// and rows of days come out the same whenever the suite runs.
const QDate Today(2026, 3, 10);

} // namespace

class TestHistoryQueries : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void summary_data();
    void summary();
    void daysInARowEndsTodayOrYesterday_data();
    void daysInARowEndsTodayOrYesterday();
    void lastTenSegments();
    void segmentsRunsAndGrid();
    void hardProblemsMissesFirst();
    void modelSortsByValue();
    void csvQuoting_data();
    void csvQuoting();
    void csvTable();
    void csvWriteFailureIsSaid();
    void missLeavesAfterTwoReviewDays();
    void reviewProblemsMixKinds();
    void clearRemovesEverything();
    void clearedRowsLeaveNoTrace();

private:
    HistoryStore::Options options()
    {
        // Filled by position, so the order of the fields in Options matters. The clock is read
        // anew at each call, which lets a test move clock.now while the store is open.
        return {QFile::encodeName(dir->filePath(QStringLiteral("h.sqlite"))), clock.clock(), 2000};
    }
    // The known history: four segments in three runs over three dates.
    void recordFixture(HistoryStore &store);

    std::unique_ptr<QTemporaryDir> dir;
    ManualClock clock;
};

void TestHistoryQueries::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    clock.now = at(Today);
}

void TestHistoryQueries::recordFixture(HistoryStore &store)
{
    // Three days ago, run A: 10 sums, 2 s each, one wrong answer.
    const QDateTime a = at(Today.addDays(-3), 9);
    // The run's start is handed over explicitly; segmentsRunsAndGrid() expects to read this same
    // moment back.
    store.beginRun(a.toMSecsSinceEpoch());
    // Only the fifth sum has a wrong answer, which makes 11 answers for 10 problems and an error
    // share of 1/11.
    for (int i = 0; i < 10; ++i)
        QVERIFY(store.record(
            problem(a.addSecs(i * 10), 10 + i, 5, 2000, i == 4 ? QList<qint64>{99} : QList<qint64>{})));
    // Yesterday, run B: 12 sums at 1.5 s (the best segment), then 3 at
    // 0.5 s in a second segment, too short to count as a best.
    const QDateTime b = at(Today.addDays(-1), 18);
    store.beginRun(b.toMSecsSinceEpoch());
    for (int i = 0; i < 12; ++i)
        QVERIFY(store.record(problem(b.addSecs(i * 10), 20 + i, 5, 1500)));
    // The last argument, segment 2, splits these from the twelve sums while they stay in run B.
    // They start at 200 s, well after the last sum at 110 s, so the order in time is clear.
    for (int i = 0; i < 3; ++i)
        QVERIFY(store.record(problem(b.addSecs(200 + i * 10), 1, i, 500, {}, 1, 1, 2)));
    // Today, run C: 5 two-digit products at 3 s, with two wrong answers on
    // one problem.
    const QDateTime c = at(Today, 8);
    store.beginRun(c.toMSecsSinceEpoch());
    // Both wrong answers sit on one problem, yet each counts as an error: 2 errors in 7 answers.
    for (int i = 0; i < 5; ++i)
        QVERIFY(store.record(problem(c.addSecs(i * 10), 11 + i, 12, 3000,
                                     i == 2 ? QList<qint64>{100, 101} : QList<qint64>{}, 3, 2)));
}

void TestHistoryQueries::summary_data()
{
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("problems");
    QTest::addColumn<int>("errors");
    QTest::addColumn<double>("secondsPerProblem");
    QTest::addColumn<double>("best");
    QTest::addColumn<QDate>("bestDate");
    QTest::addColumn<int>("daysInARow");

    // 20 s + 18 s + 1.5 s + 15 s over 30 problems; 3 errors in 33 answers.
    // The old subtractions add a run of two problems at 4 s.
    QTest::newRow("all") << Filter{} << 4 << 32 << 3 << 62.5 / 32 << 1.5 << Today.addDays(-1) << 2;
    // The problem from 45 days ago drops out and takes its 4 s along: 62.5 - 4 = 58.5 over 31. Its
    // run still counts, because the problem from 20 days ago is inside the month.
    QTest::newRow("last month") << Filter{0, 0, Period::Month} << 4 << 31 << 3 << 58.5 / 31 << 1.5
                                << Today.addDays(-1) << 2;
    // The one problem left is 20 days old, so the row of days is 0, and a segment this short gives
    // no best: 0.0 with a null date.
    QTest::newRow("subtractions, last month")
        << Filter{2, 0, Period::Month} << 1 << 1 << 0 << 4.0 << 0.0 << QDate() << 0;
    // Run A, three days back, is still inside the week; both subtractions are outside, so their
    // run is gone as well.
    QTest::newRow("last week") << Filter{0, 0, Period::Week} << 3 << 30 << 3 << 54.5 / 30 << 1.5
                               << Today.addDays(-1) << 2;
    // The filter applies to the row of days too: products were solved today only, which gives 1
    // instead of 2.
    QTest::newRow("products only") << Filter{3, 0, Period::All} << 1 << 5 << 2 << 3.0 << 0.0 << QDate() << 1;
    QTest::newRow("one digit") << Filter{0, 1, Period::All} << 1 << 3 << 0 << 0.5 << 0.0 << QDate() << 1;
    // Runs A and B together: 10 + 12 problems in 20 + 18 s. Their days are three days ago and
    // yesterday, and the gap between them leaves a row of 1.
    QTest::newRow("two-digit sums") << Filter{1, 2, Period::All} << 2 << 22 << 1 << 38.0 / 22 << 1.5
                                    << Today.addDays(-1) << 1;
    QTest::newRow("divisions: none") << Filter{4, 0, Period::All} << 0 << 0 << 0 << 0.0 << 0.0 << QDate()
                                     << 0;
}

void TestHistoryQueries::summary()
{
    QFETCH(Filter, filter);
    QFETCH(int, runs);
    QFETCH(int, problems);
    QFETCH(int, errors);
    QFETCH(double, secondsPerProblem);
    QFETCH(double, best);
    QFETCH(QDate, bestDate);
    QFETCH(int, daysInARow);

    HistoryStore store(options());
    recordFixture(store);
    // Older problems, outside the week: one in the month, one before it.
    store.beginRun(0);
    QVERIFY(store.record(problem(at(Today.addDays(-20)), 9, 1, 4000, {}, 2, 4)));
    QVERIFY(store.record(problem(at(Today.addDays(-45)), 9, 1, 4000, {}, 2, 4)));

    const Summary s = store.summary(filter);
    QCOMPARE(s.runs, runs);
    QCOMPARE(s.problems, problems);
    QCOMPARE(s.errors, errors);
    // The share is taken over all answers, wrong and right, and not over problems. With no
    // problems the expected value is a plain 0, which also avoids dividing by zero.
    QCOMPARE(s.errorShare, problems ? double(errors) / (errors + problems) : 0.0);
    // QCOMPARE allows doubles a small relative difference, so quotients such as 62.5 / 32 need not
    // match to the last bit.
    QCOMPARE(s.secondsPerProblem, secondsPerProblem);
    QCOMPARE(s.bestSecondsPerProblem, best);
    QCOMPARE(s.bestDate, bestDate);
    QCOMPARE(s.daysInARow, daysInARow);
}

void TestHistoryQueries::daysInARowEndsTodayOrYesterday_data()
{
    QTest::addColumn<QList<int>>("daysAgo"); // days with a problem
    QTest::addColumn<int>("expected");

    QTest::newRow("nothing") << QList<int>{} << 0;
    QTest::newRow("today only") << QList<int>{0} << 1;
    // A day without a problem yet does not break the row: it may end yesterday, and then counts 3
    // here.
    QTest::newRow("yesterday and before, not yet today") << QList<int>{1, 2, 3} << 3;
    // Today and yesterday count; the missing day before them stops the count at 2, whatever lies
    // further back.
    QTest::newRow("a gap ends it") << QList<int>{0, 1, 3, 4} << 2;
    QTest::newRow("the day before yesterday is too late") << QList<int>{2, 3} << 0;
    QTest::newRow("several problems a day count once") << QList<int>{0, 0, 1, 1, 1} << 2;
}

void TestHistoryQueries::daysInARowEndsTodayOrYesterday()
{
    QFETCH(QList<int>, daysAgo);
    QFETCH(int, expected);

    // No beginRun() comes first: record() has to accept a problem without one.
    HistoryStore store(options());
    // Late in the evening local time, early morning of the next day in
    // UTC: the local date is the one that counts.
    for (int ago : daysAgo)
        QVERIFY(store.record(problem(at(Today.addDays(-ago), 23, 50), ago, 1, 1000)));
    QCOMPARE(store.summary({}).daysInARow, expected);
    // The longest row here reaches back three days, so the week filter cuts nothing off and must
    // give the same number.
    QCOMPARE(store.summary({0, 0, Period::Week}).daysInARow, expected);
}

void TestHistoryQueries::lastTenSegments()
{
    // Twelve segments: the first two slow (10 s), the last ten fast (1 s).
    HistoryStore store(options());
    store.beginRun(1);
    // The 100 s step keeps the segments apart in time and in order, so the last ten are numbers 3
    // to 12.
    for (int segment = 1; segment <= 12; ++segment)
        for (int i = 0; i < 2; ++i)
            QVERIFY(store.record(problem(clock.now.addSecs(segment * 100 + i), segment, i,
                                         segment <= 2 ? 10000 : 1000, {}, 1, 2, segment)));
    const Summary s = store.summary({});
    // Exactly 1.0 only when both slow segments are left out; letting even one of them in would
    // raise the average.
    QCOMPARE(s.secondsPerProblemLast10Segments, 1.0);
    // The overall figure weighs every problem alike: 40 s + 20 s over 24 problems is 2.5 s.
    QCOMPARE(s.secondsPerProblem, (4 * 10.0 + 20 * 1.0) / 24);
    QCOMPARE(s.bestSecondsPerProblem, 0.0); // no segment of ten problems
}

void TestHistoryQueries::segmentsRunsAndGrid()
{
    HistoryStore store(options());
    recordFixture(store);

    const QList<SegmentRow> segments = store.segments({});
    // Oldest first, the order in which recordFixture() wrote them; the indexes below rely on it.
    QCOMPARE(segments.size(), 4);
    QCOMPARE(segments[0].date, Today.addDays(-3));
    QCOMPARE(segments[0].problems, 10);
    QCOMPARE(segments[0].errors, 1);
    QCOMPARE(segments[0].secondsPerProblem, 2.0);
    QCOMPARE(segments[0].errorShare, 1.0 / 11);
    QCOMPARE(segments[1].problems, 12);
    QCOMPARE(segments[2].problems, 3);
    QCOMPARE(segments[2].digits, 1);
    // The two segments of run B stay separate rows under one run id.
    QCOMPARE(segments[2].runId, segments[1].runId);
    QCOMPARE(segments[3].operation, 3);
    QCOMPARE(segments[3].errors, 2);
    QCOMPARE(store.segments({0, 0, Period::Week}).size(), 4);
    QCOMPARE(store.segments({3, 0, Period::All}).size(), 1);

    const QList<RunRow> runs = store.runs({});
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs[0].started, at(Today.addDays(-3), 9));
    QCOMPARE(runs[1].segments, 2);
    QCOMPARE(runs[1].problems, 15);
    // Averaged over the run's problems and not over its segments: 18 s + 1.5 s over 15 is 1.3 s,
    // while the mean of 1.5 and 0.5 would be 1.0.
    QCOMPARE(runs[1].secondsPerProblem, 19.5 / 15);
    QCOMPARE(runs[2].errors, 2);

    const QList<GridCell> grid = store.grid({});
    // Only kinds that have problems get a cell, ordered by operation and then by digits: one-digit
    // sums, two-digit sums, two-digit products.
    QCOMPARE(grid.size(), 3);
    QCOMPARE(grid[0].operation, 1);
    QCOMPARE(grid[0].digits, 1);
    QCOMPARE(grid[0].problems, 3);
    QCOMPARE(grid[1].digits, 2);
    // A cell gathers its kind across runs: 10 sums of run A and 12 of run B.
    QCOMPARE(grid[1].problems, 22);
    QCOMPARE(grid[1].errors, 1);
    QCOMPARE(grid[1].secondsPerProblem, 38.0 / 22);
    QCOMPARE(grid[2].operation, 3);
    QCOMPARE(grid[2].errorShare, 2.0 / 7);
}

// All five problems share one moment, so age cannot decide their order. Wrong answers come first,
// then time.
void TestHistoryQueries::hardProblemsMissesFirst()
{
    HistoryStore store(options());
    QVERIFY(store.record(problem(clock.now, 1, 1, 9000)));
    QVERIFY(store.record(problem(clock.now, 2, 2, 1000, {5})));
    QVERIFY(store.record(problem(clock.now, 3, 3, 20000)));
    QVERIFY(store.record(problem(clock.now, 4, 4, 500, {7, 9})));
    QVERIFY(store.record(problem(clock.now, 5, 5, 3000, {1})));

    const QList<HardProblem> hard = store.hardProblems({});
    QList<qint64> order;
    for (const HardProblem &h : hard)
        order.append(h.x);
    // 4 has two wrong answers. 5 and 2 have one each, and 3 s goes before 1 s. 3 and 1 have none,
    // so 20 s goes before 9 s.
    QCOMPARE(order, (QList<qint64>{4, 5, 2, 3, 1}));
    QCOMPARE(hard[0].wrongAnswers, (QList<qint64>{7, 9}));
    QCOMPARE(hard[0].result, 8);
    QCOMPARE(hard[3].seconds, 20.0);
    QCOMPARE(hard[3].date, Today);
    // The second argument caps the length of the list.
    QCOMPARE(store.hardProblems({}, 2).size(), 2);

    const HistoryTable table = hardProblemsTable(hard);
    QCOMPARE(table.rows[0][0].toString(), QStringLiteral("4 + 4"));
    QCOMPARE(table.rows[0][2].toString(), QStringLiteral("7, 9"));
}

void TestHistoryQueries::modelSortsByValue()
{
    // The fields go by position: operation, digits, problems, errors, error share, seconds per
    // problem. The values are chosen so that text order and number order differ.
    QList<GridCell> cells;
    cells.append({1, 2, 9, 0, 0.0, 12.25});
    cells.append({3, 1, 10, 1, 1.0 / 11, 2.5});
    cells.append({2, 6, 100, 3, 3.0 / 103, 31.0});
    HistoryTableModel model;
    // Checks every change the model announces against what it then holds.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTable(gridTable(cells));
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Действие"));
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Секунд на пример"));
    // The display text is rounded to one decimal and written with a comma: 12.25 becomes 12,3, and
    // 1/11 becomes 9,1 %.
    QCOMPARE(model.index(0, 4).data().toString(), QStringLiteral("12,3"));
    QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("9,1 %"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("×"));

    // By value: 9 < 10 < 100, though "100" < "9" as text.
    model.sort(2, Qt::AscendingOrder);
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("9"));
    QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("100"));
    model.sort(4, Qt::DescendingOrder);
    // EditRole gives the number behind the text, unrounded, so the order can be checked on values.
    QCOMPARE(model.index(0, 4).data(Qt::EditRole).toDouble(), 31.0);
    QCOMPARE(model.index(2, 4).data(Qt::EditRole).toDouble(), 2.5);
    // What the export of the rows shown writes follows the sort.
    QCOMPARE(model.table().rows[0][1].toInt(), 6);
}

// A field is put in quotes only if it holds a comma, a double quote, a carriage return or a line
// feed, and quotes inside it are doubled. All other text passes unchanged as UTF-8.
void TestHistoryQueries::csvQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("plain") << QStringLiteral("12 + 34") << QByteArray("12 + 34");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("comma") << QStringLiteral("7, 9") << QByteArray("\"7, 9\"");
    QTest::newRow("double quote") << QStringLiteral("say \"ok\"") << QByteArray("\"say \"\"ok\"\"\"");
    // Four characters for one: the quote doubled, plus the pair around it.
    QTest::newRow("only a quote") << QStringLiteral("\"") << QByteArray("\"\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QByteArray("\"a\rb\"");
    QTest::newRow("CRLF") << QStringLiteral("a\r\nb") << QByteArray("\"a\r\nb\"");
    QTest::newRow("Cyrillic in UTF-8") << QStringLiteral("разные") << QStringLiteral("разные").toUtf8();
    QTest::newRow("spaces kept") << QStringLiteral(" a ") << QByteArray(" a ");
    QTest::newRow("semicolon needs nothing") << QStringLiteral("a;b") << QByteArray("a;b");
}

void TestHistoryQueries::csvQuoting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);

    HistoryTable table;
    // The tested text serves as a column title and as a cell, so one comparison covers both paths.
    table.columns = {{QStringLiteral("№"), HistoryTable::Kind::Integer}, {text, HistoryTable::Kind::Text}};
    table.rows = {{1, text}};
    // The same quoting in the header and in a row.
    QCOMPARE(csvBytes(table), "\xe2\x84\x96," + field + "\r\n1," + field + "\r\n");
}

void TestHistoryQueries::csvTable()
{
    HistoryStore store(options());
    // The helper halves 2345 ms in whole numbers, hence 1172 to the first answer in the expected
    // line, and works out 12 × 34 = 408.
    ProblemRecord p = problem(at(Today, 8, 5), 12, 34, 2345, {40, 44}, 3, 2);
    p.hideDelaySeconds = 3;
    p.showNumbersPresses = 1;
    QVERIFY(store.record(p));
    const QByteArray csv = csvBytes(problemsTable(store.problems({})));
    const QList<QByteArray> lines = csv.split('\n');
    QCOMPARE(lines.size(), 3); // header, one row, and nothing after the last CRLF
    QVERIFY(lines[0].endsWith('\r') && lines[1].endsWith('\r') && lines[2].isEmpty());
    // This title holds a comma, so it must arrive in quotes.
    QVERIFY(lines[0].contains("\"До первого ответа, мс\""));
    // The first column shows the moment in the machine's own zone, so it is computed here. The
    // date after it is the stored local date and can be written out.
    const QByteArray local = QDateTime::fromMSecsSinceEpoch(p.answeredMs)
                                 .toLocalTime()
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 .toUtf8();
    QCOMPARE(lines[1], local + ",2026-03-10," + QByteArray::number(store.problems({}).first().runId)
                           + ",1,нет,×,2,12,34,408,\"40, 44\",1172,2345,3,1\r");

    QList<SegmentRow> segments = store.segments({});
    // Two errors and one right answer make 2/3, or 66.7, and 2345 ms rounds to 2.3. The export
    // writes a decimal point where the table on screen has a comma. value(1) gives an empty array
    // if the line is absent, so the test fails instead of stopping on an assertion.
    QCOMPARE(csvBytes(segmentsTable(segments)).split('\n').value(1),
             QByteArray("2026-03-10,×,2,1,2,2.3,66.7\r"));
}

void TestHistoryQueries::csvWriteFailureIsSaid()
{
    HistoryTable table = gridTable({{1, 1, 3, 0, 0.0, 1.0}});
    const QString target = dir->filePath(QStringLiteral("export.csv"));
    // An earlier export is already in place, so the successful write below has to replace it
    // whole.
    QVERIFY(writeBytes(target, "the old export"));

    const HistoryResult<> intoMissingFolder =
        writeCsv(table, dir->filePath(QStringLiteral("gone/export.csv")));
    QVERIFY(!intoMissingFolder.ok());
    QVERIFY(!intoMissingFolder.reason().isEmpty());
    // A folder at the name cannot be replaced; nothing half written stays.
    const QString folder = dir->filePath(QStringLiteral("folder.csv"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!writeCsv(table, folder).ok());
    QVERIFY(QFileInfo(folder).isDir());

    QVERIFY(writeCsv(table, target).ok());
    QCOMPARE(readBytes(target), csvBytes(table));
    // The pattern also matches names with something added after .csv, so a leftover temporary file
    // would show up here. QDir::Files leaves out the folder made above.
    QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*.csv*")}, QDir::Files),
             QStringList{QStringLiteral("export.csv")});
}

// A miss leaves the list after right-at-once answers on two different days of review, with no new
// miss in between. Each step below breaks one of these conditions before the last one meets them
// all.
void TestHistoryQueries::missLeavesAfterTwoReviewDays()
{
    HistoryStore store(options());
    HistoryRecorder recorder(store);
    const SolvedProblem missed{7, 8, 56, {54}, 1000, 3000, 0};
    const SolvedProblem clean{7, 8, 56, {}, 1000, 1000, 0};
    // A solved problem carries no date, so its day comes from the clock; moving the clock is all
    // it takes to change days.
    const auto onDay = [&](int day) { clock.now = at(Today.addDays(day), 10); };
    const auto listed = [&] { return store.misses().size() == 1; };

    onDay(0);
    recorder.beginRun(DrillSettings{3, 1, 0});
    QVERIFY(recorder.record(missed));
    QVERIFY(listed());
    QVERIFY(recorder.record(clean)); // right at once, but not in a review
    onDay(1);
    // A second clean day, but still in the plain drill, so the miss stays.
    QVERIFY(recorder.record(clean));
    QVERIFY(listed());

    // The second argument marks the run as a review; from here on clean answers count.
    recorder.beginRun(DrillSettings{3, 1, 0}, true);
    onDay(2);
    QVERIFY(recorder.record(clean));
    QVERIFY(recorder.record(clean)); // the same day again
    QVERIFY(listed());
    onDay(3);
    // This wipes out the clean day 2, so counting starts over with day 4.
    QVERIFY(recorder.record(missed)); // missed again: back to the start
    onDay(4);
    QVERIFY(recorder.record(clean));
    QVERIFY(listed());
    onDay(5);
    QVERIFY(recorder.record(SolvedProblem{7, 8, 56, {55, 55}, 1000, 1000, 0})); // wrong first: no
    QVERIFY(listed());
    onDay(6);
    QVERIFY(recorder.record(clean));
    QVERIFY(listed()); // day 4 was before the miss of day 5
    onDay(7);
    // Days 6 and 7 are the two clean review days in a row without a miss, and the problem leaves
    // the list.
    QVERIFY(recorder.record(clean));
    QVERIFY(!listed());
    // Leaving the miss list deletes nothing: all ten answers given above are still in the history.
    QCOMPARE(store.problems({}).size(), 10);
}

// Three piles of misses of very different size: 20 sums, 3 products, 2 divisions. The wrong answer
// 0 is never the right result of any of them, and 600 and 603 divide by 3 without a remainder.
void TestHistoryQueries::reviewProblemsMixKinds()
{
    HistoryStore store(options());
    for (int i = 0; i < 20; ++i)
        QVERIFY(store.record(problem(clock.now, i, 1, 1000, {0}, 1, 1)));
    for (int i = 0; i < 3; ++i)
        QVERIFY(store.record(problem(clock.now, 10 + i, 11, 1000, {0}, 3, 2)));
    for (int i = 0; i < 2; ++i)
        QVERIFY(store.record(problem(clock.now, 600 + i * 3, 3, 1000, {0}, 4, 3)));
    QCOMPARE(store.misses().size(), 25);

    QRandomGenerator random(42);
    const QList<ReviewProblem> first = store.reviewProblems(random);
    // Without a limit given, 15 of the 25 misses are drawn.
    QCOMPARE(first.size(), 15);
    std::set<std::tuple<int, qint64, qint64>> seen;
    int products = 0;
    int divisions = 0;
    for (const ReviewProblem &p : first) {
        // insert() reports false for a triple already seen, so no problem may come twice.
        QVERIFY(seen.insert({p.operation, p.x, p.y}).second);
        products += p.operation == 3;
        divisions += p.operation == 4;
    }
    // The small piles are not crowded out by the large one.
    QCOMPARE(products, 3);
    QCOMPARE(divisions, 2);

    // Another draw gives another order; the same seed the same one.
    QRandomGenerator other(7);
    QVERIFY(store.reviewProblems(other) != first);
    QRandomGenerator again(42);
    QCOMPARE(store.reviewProblems(again), first);
    // Fewer places than kinds: still one of each kind first.
    QRandomGenerator three(1);
    const QList<ReviewProblem> few = store.reviewProblems(three, 3);
    QCOMPARE(few.size(), 3);
    std::set<int> kinds;
    for (const ReviewProblem &p : few)
        kinds.insert(p.operation);
    QCOMPARE(kinds.size(), size_t(3));
}

void TestHistoryQueries::clearRemovesEverything()
{
    HistoryStore store(options());
    recordFixture(store);
    // Checked before clearing, so that the zeros afterwards prove something.
    QVERIFY(!store.misses().isEmpty());
    QVERIFY(store.clear());
    QCOMPARE(store.problems({}).size(), 0);
    QCOMPARE(store.runs({}).size(), 0);
    QCOMPARE(store.misses().size(), 0);
    QCOMPARE(store.summary({}).problems, 0);
    // The run goes on, in the emptied file.
    QVERIFY(store.record(problem(clock.now, 1, 2, 1000)));
    QCOMPARE(store.problems({}).size(), 1);
}

void TestHistoryQueries::clearedRowsLeaveNoTrace()
{
    // "Очистить историю" is for privacy too: the cleared rows' bytes are
    // neither in the file's free pages nor in its -wal.
    {
        // The inner scope closes the store at its end, so the bytes are checked twice: while the
        // file is open and after closing.
        HistoryStore store(options());
        // The same rare number in 200 rows leaves many copies to find if any page survives.
        for (int i = 0; i < 200; ++i)
            QVERIFY(store.record(problem(clock.now, 7, 8, 1000, {987654321})));
        QVERIFY(store.clear());
        const QByteArray path = store.filePath();
        // readBytes() gives an empty array for a file that is not there, so a missing -wal simply
        // adds nothing to the search.
        QVERIFY(!(readBytes(QFile::decodeName(path)) + readBytes(QFile::decodeName(path + "-wal")))
                     .contains("987654321"));
    }
    // Closing the last connection moves what is in the -wal into the main file, so the main file
    // is searched once more.
    QVERIFY(!readBytes(dir->filePath(QStringLiteral("h.sqlite"))).contains("987654321"));
}

// The table models need no window system, so a core application is enough for this suite.
QTEST_GUILESS_MAIN(TestHistoryQueries)

#include "tst_historyqueries.moc"
