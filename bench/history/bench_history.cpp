// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the history costs the drill and the history window, on a history of
// 100,000 problems made by the same calls the drill makes:
//   1. One record, as the answer step calls it (HistoryRecorder::record: one
//      transaction in the WAL file), against the same step without a
//      history (a call that does nothing), in the same run: median, the
//      spread (10th to 90th percentile, 99th, the worst; the WAL's
//      checkpoints are the slow ones). Target: at most 1 ms more at the
//      median.
//   2. Every query the window makes for one look (summary, segments, runs,
//      hard problems, grid, miss list, review pick, and their tables in the
//      models) on the large history against an empty one.
//   3. Bytes on disk per recorded problem, beyond an empty history's file.
// Also shown: the first record, which opens the file.
// Usage: bench_history [--rows N] [--samples N] [--dir FOLDER]
// The files go to a temporary folder (or FOLDER) and are removed after.

#include "HistoryRecorder.h"
#include "HistoryTables.h"
#include "HistoryWindow.h"
#include "Report.h"

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace history;

namespace {

struct Options
{
    int rows = 100000;
    int samples = 2000;
    QString dir;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1) + 0.5)];
}

// A drill's worth of problems: every operation and digit count, one in ten
// with a wrong answer or two, a new segment every 20 and a run every 200.
class Drill
{
public:
    explicit Drill(QDateTime *clock)
        : clock_(clock)
    {
    }

    DrillSettings settings() const { return settings_; }

    SolvedProblem next(int i)
    {
        if (i % 20 == 0)
            settings_ = DrillSettings{int(random_.bounded(4)) + 1, int(random_.bounded(6)) + 1, 0};
        const int digits = settings_.digits;
        int low = 1;
        for (int d = 1; d < digits; ++d)
            low *= 10;
        const qint64 top = qint64(random_.bounded(9 * low)) + low;
        const qint64 y = qint64(random_.bounded(9)) + 1;
        SolvedProblem p{top, y, top + y, {}, 0, 0, 0};
        if (random_.bounded(10) == 0)
            p.wrongAnswers = {top + y + 1, top + y - 10};
        p.msToRightAnswer = 1000 + random_.bounded(9000);
        p.msToFirstAnswer = p.msToRightAnswer - random_.bounded(500);
        *clock_ = clock_->addMSecs(p.msToRightAnswer + 500);
        return p;
    }

private:
    QDateTime *clock_;
    QRandomGenerator random_{2026};
    DrillSettings settings_;
};

void fill(HistoryStore &store, QDateTime *clock, int rows)
{
    HistoryRecorder recorder(store);
    Drill drill(clock);
    for (int i = 0; i < rows; ++i) {
        if (i % 200 == 0)
            recorder.beginRun(drill.settings());
        const SolvedProblem p = drill.next(i);
        recorder.settingsChanged(drill.settings());
        if (!recorder.record(p)) {
            std::fprintf(stderr, "bench_history: record %d failed: %s\n", i,
                         qPrintable(store.notice().reason));
            std::exit(1);
        }
    }
}

// One look of the history window: every query and every table it shows.
int windowQueries(HistoryStore &store)
{
    static HistoryTableModel segmentsModel, runsModel, hardModel, gridModel;
    QRandomGenerator random(1);
    const Filter all{};
    const Overview overview = store.overview(all);
    const Summary &summary = overview.summary;
    segmentsModel.setTable(segmentsTable(overview.segments));
    runsModel.setTable(runsTable(store.runs(all)));
    hardModel.setTable(hardProblemsTable(store.hardProblems(all)));
    gridModel.setTable(gridTable(store.grid(all)));
    const int misses = int(store.misses().size());
    const int review = int(store.reviewProblems(random).size());
    return summary.problems + segmentsModel.rowCount() + runsModel.rowCount() + hardModel.rowCount()
           + gridModel.rowCount() + misses + review;
}

double msSince(bench::Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
}

qint64 bytesOf(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

} // namespace

int main(int argc, char *argv[])
{
    // The window is measured too, drawn offscreen unless a platform is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows"))
            options.rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--samples"))
            options.samples = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            options.dir = args[i + 1];
    }
    QTemporaryDir dir(options.dir.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_history-XXXXXX")
                                            : options.dir + QStringLiteral("/bench_history-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_history: no temporary folder\n");
        return 1;
    }
    QDateTime clock = QDateTime::currentDateTime().addDays(-400);
    const Clock now = [&clock] { return clock; };
    const QString large = dir.filePath(QStringLiteral("large.sqlite"));
    const QString empty = dir.filePath(QStringLiteral("empty.sqlite"));

    std::printf("history of %d problems in %s\n", options.rows, qPrintable(dir.path()));
    const auto filling = bench::Clock::now();
    {
        HistoryStore store({QFile::encodeName(large), now, 2000});
        fill(store, &clock, options.rows);
    }
    std::printf("made in %.1f s through the recorder, one transaction each\n", msSince(filling) / 1000);
    {
        HistoryStore store({QFile::encodeName(empty), now, 2000});
        (void)store.summary({}); // made, with its schema and nothing else
    }

    // 1. The answer step's record, against none.
    auto largeStore =
        std::make_unique<HistoryStore>(HistoryStore::Options{QFile::encodeName(large), now, 2000});
    HistoryStore &store = *largeStore;
    HistoryRecorder recorder(store);
    Drill drill(&clock);
    recorder.beginRun(drill.settings());
    // The first record of a run opens the file (once per program run).
    {
        const auto start = bench::Clock::now();
        if (!recorder.record(drill.next(0))) {
            std::fprintf(stderr, "bench_history: first record failed: %s\n",
                         qPrintable(store.notice().reason));
            return 1;
        }
        const double first = msSince(start);
        std::printf("first record, opening the file of %d problems: %.2f ms\n", options.rows, first);
        bench::summary("History: the first record of a run, opening the file", bench::fmt("%.2f ms", first),
                       "–", "–", "–", "–");
    }
    std::function<void(const SolvedProblem &)> nothing = [](const SolvedProblem &) {};
    std::vector<double> with;
    std::vector<double> without;
    for (int i = 0; i < options.samples; ++i) {
        const SolvedProblem p = drill.next(i);
        recorder.settingsChanged(drill.settings());
        auto start = bench::Clock::now();
        nothing(p);
        without.push_back(msSince(start));
        start = bench::Clock::now();
        if (!recorder.record(p)) {
            std::fprintf(stderr, "bench_history: record failed: %s\n", qPrintable(store.notice().reason));
            return 1;
        }
        with.push_back(msSince(start));
    }
    const double recordMedian = bench::median(with);
    const double noneMedian = bench::median(without);
    std::printf(
        "record on %d rows, %d samples: median %.4f ms, p10 %.4f, p90 %.4f, p99 %.4f, worst %.3f ms\n",
        options.rows, options.samples, recordMedian, percentile(with, 0.1), percentile(with, 0.9),
        percentile(with, 0.99), *std::max_element(with.begin(), with.end()));
    std::printf("records over 5 ms (the WAL's checkpoints): %lld of %d\n",
                qlonglong(std::count_if(with.begin(), with.end(), [](double ms) { return ms > 5; })),
                options.samples);
    std::printf("no record: median %.5f ms, worst %.5f ms\n", noneMedian,
                *std::max_element(without.begin(), without.end()));
    const double extra = recordMedian - noneMedian;
    bench::summary("History: one record in the answer step, on 100,000 rows (median)",
                   bench::fmt("%.3f ms", recordMedian), bench::fmt("%.4f ms (no record)", noneMedian),
                   bench::fmt("+%.3f ms", extra), "≤ +1 ms", bench::yesNo(extra <= 1.0));
    bench::summary("History: one record, 99th percentile / worst",
                   bench::fmt("%.2f ms", percentile(with, 0.99)),
                   bench::fmt("%.2f ms worst", *std::max_element(with.begin(), with.end())), "–", "–", "–");

    // 2. The window's queries.
    auto emptyOne =
        std::make_unique<HistoryStore>(HistoryStore::Options{QFile::encodeName(empty), now, 2000});
    HistoryStore &emptyStore = *emptyOne;
    (void)windowQueries(emptyStore);
    (void)windowQueries(store);
    std::vector<double> onLarge;
    std::vector<double> onEmpty;
    for (int round = 0; round < 7; ++round) {
        auto start = bench::Clock::now();
        (void)windowQueries(emptyStore);
        onEmpty.push_back(msSince(start));
        start = bench::Clock::now();
        (void)windowQueries(store);
        onLarge.push_back(msSince(start));
    }
    // Which of them the time goes to, once each.
    {
        QRandomGenerator random(1);
        const auto timed = [](const char *name, const std::function<void()> &query) {
            const auto start = bench::Clock::now();
            query();
            std::printf("  %-14s %8.1f ms\n", name, msSince(start));
        };
        timed("summary", [&] { (void)store.summary({}); });
        timed("segments", [&] { (void)segmentsTable(store.segments({})); });
        timed("runs", [&] { (void)runsTable(store.runs({})); });
        timed("hard problems", [&] { (void)hardProblemsTable(store.hardProblems({})); });
        timed("grid", [&] { (void)gridTable(store.grid({})); });
        timed("misses", [&] { (void)store.misses(); });
        timed("review pick", [&] { (void)store.reviewProblems(random); });
    }
    const double largeMedian = bench::median(onLarge);
    const double emptyMedian = bench::median(onEmpty);
    std::printf("the window's queries: %.1f ms on %d rows (worst %.1f), %.3f ms on an empty history\n",
                largeMedian, options.rows + options.samples,
                *std::max_element(onLarge.begin(), onLarge.end()), emptyMedian);
    bench::summary("History: the window's queries and tables, 100,000 rows (median)",
                   bench::fmt("%.1f ms", largeMedian), bench::fmt("%.2f ms (empty history)", emptyMedian),
                   bench::fmt("%.0f×", emptyMedian > 0 ? largeMedian / emptyMedian : 0), "–", "–");
    // The window itself: from show() to its first paint done, its queries
    // included, opened anew each round.
    {
        const auto openToPainted = [](HistoryStore &history) {
            HistoryWindow window(history, {});
            window.setDrillSettings(0, 0);
            std::vector<double> times;
            for (int round = 0; round < 8; ++round) {
                const auto start = bench::Clock::now();
                window.show();
                // Painted once its window is on the (offscreen) screen.
                while (!window.windowHandle() || !window.windowHandle()->isExposed())
                    QCoreApplication::processEvents();
                window.repaint();
                times.push_back(msSince(start));
                window.close();
                QCoreApplication::processEvents();
            }
            times.erase(times.begin()); // the first one loads fonts and styles
            return bench::median(times);
        };
        const double emptyWindow = openToPainted(emptyStore);
        const double largeWindow = openToPainted(store);
        std::printf("the window open to painted: %.1f ms on %d rows, %.1f ms on an empty history\n",
                    largeWindow, options.rows + options.samples, emptyWindow);
        bench::summary("History: the window, open to painted, 100,000 rows (median)",
                       bench::fmt("%.1f ms", largeWindow), bench::fmt("%.1f ms (empty history)", emptyWindow),
                       bench::fmt("+%.1f ms", largeWindow - emptyWindow), "≤ 150 ms",
                       bench::yesNo(largeWindow <= 150.0));
    }
    const auto exporting = bench::Clock::now();
    const QByteArray csv = csvBytes(problemsTable(store.problems({})));
    std::printf("every row as CSV: %.1f ms, %lld bytes\n", msSince(exporting), qlonglong(csv.size()));

    // 3. Bytes per problem, with everything checkpointed into the file.
    const qint64 rows = store.summary({}).problems;
    largeStore.reset();
    emptyOne.reset();
    const qint64 largeBytes = bytesOf(large);
    const qint64 emptyBytes = bytesOf(empty);
    const double perProblem = double(largeBytes - emptyBytes) / double(rows);
    std::printf("file: %lld bytes for %lld problems, empty history %lld bytes: %.1f bytes per problem\n",
                qlonglong(largeBytes), qlonglong(rows), qlonglong(emptyBytes), perProblem);
    bench::summary("History: bytes on disk per recorded problem", bench::fmt("%.1f B", perProblem),
                   bench::fmt("%.0f B (empty history)", double(emptyBytes)), "–", "–", "–");
    return 0;
}
