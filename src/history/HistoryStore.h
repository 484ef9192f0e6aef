// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The history: every problem answered right, kept in an SQLite database
// (HistoryPath.h says where), and what the history window asks of it.
//
// The file is opened on the first record or query, never earlier, so the
// start of the program does not wait for it. It runs in WAL mode with
// synchronous=NORMAL and a busy timeout, so that two copies of the program
// can both record; each problem is one transaction. A plain insert costs
// tens of microseconds (bench/history measures it), so records are written
// on the caller's thread and nothing is left to flush at exit.
//
// Never in the way of the drill: no call throws or blocks beyond the busy
// timeout. A file that cannot be written (locked by another connection
// beyond the timeout, read-only, a full disk, a folder not to be used)
// leaves one log line and a notice() for the history window, and the
// problem goes unrecorded; the same failure again is not logged again.
// A file that is not a history database (not SQLite at all, damaged, or
// another program's tables) is set aside beside it under a new name, never
// deleted, and a new history begins; the notice says so. A file written by
// a newer version of the program is only read, never changed.
//
// The schema is versioned by PRAGMA user_version, with a migration function
// for each step, and marked as the program's by PRAGMA application_id.
// Version 1:
//   runs(id INTEGER PRIMARY KEY, started_ms)
//   problems(id, run_id, segment, review, answered_ms, local_date,
//            operation, digits, x, y, result, wrong, errors,
//            first_ms, right_ms, delay_s, shown)
//     wrong: the wrong answers before the right one, in order, as decimal
//     integers joined by ","; "" when right at once. errors: their number.
//   misses(operation, x, y, digits, result, missed_ms, cleared_on)
//     the miss list: a problem answered wrong at least once, until it is
//     answered right at the first try in reviews on two different local
//     dates after its last miss (cleared_on: the first of those dates).
// Version 2: the index problems_by_segment on problems (run_id, segment),
// by which the window's queries group.
// Dates are local dates as text, YYYY-MM-DD; moments UTC milliseconds.
//
// Time comes from an injectable clock: the record's moment in UTC
// milliseconds and its local date, and "now" for the periods of the
// queries (the last 7 or 30 local dates, today included).
#pragma once

#include "HistoryPath.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QRandomGenerator;

namespace history {

// The moment that counts as now, in local time (its date is the local date).
using Clock = std::function<QDateTime()>;
Clock systemClock();

// One problem answered right, as it is stored.
struct ProblemRecord
{
    qint64 answeredMs = 0; // UTC, since the epoch
    QDate localDate;
    qint64 runId = 0; // given by the store
    int segment = 1; // counts from 1 within the run
    bool review = false; // the run practises misses
    int operation = 1; // 1 +, 2 −, 3 ×, 4 ÷
    int digits = 3; // 1..6
    qint64 x = 0;
    qint64 y = 0;
    qint64 result = 0;
    QList<qint64> wrongAnswers; // in order, before the right one
    qint64 msToFirstAnswer = 0;
    qint64 msToRightAnswer = 0;
    int hideDelaySeconds = 0; // 0: the numbers stay
    int showNumbersPresses = 0; // "Показать числа"

    bool operator==(const ProblemRecord &) const = default;
};

enum class Period { Week, Month, All };

struct Filter
{
    int operation = 0; // 0: all
    int digits = 0; // 0: all
    Period period = Period::All;
};

// Shares are fractions (0.25 for 25 %): errors among all answers given,
// errors / (problems + errors). Seconds per problem count to the right
// answer. A figure without data is 0 (and the best's date null).
struct Summary
{
    int runs = 0;
    int problems = 0;
    int errors = 0;
    double errorShare = 0;
    double secondsPerProblem = 0;
    double secondsPerProblemLast10Segments = 0;
    // The lowest seconds per problem of a segment of at least 10 problems.
    double bestSecondsPerProblem = 0;
    QDate bestDate;
    // Consecutive local dates with a problem, ending today or yesterday; by
    // the operation and digits of the filter, whatever its period.
    int daysInARow = 0;
};

struct SegmentRow
{
    qint64 runId = 0;
    int segment = 0;
    QDate date; // of its first problem
    int operation = 0;
    int digits = 0;
    int problems = 0;
    int errors = 0;
    double secondsPerProblem = 0;
    double errorShare = 0;
};

struct RunRow
{
    qint64 runId = 0;
    QDateTime started; // local time
    bool review = false;
    int segments = 0;
    int problems = 0;
    int errors = 0;
    double secondsPerProblem = 0;
    double errorShare = 0;
};

struct HardProblem
{
    int operation = 0;
    int digits = 0;
    qint64 x = 0;
    qint64 y = 0;
    qint64 result = 0;
    QList<qint64> wrongAnswers;
    double seconds = 0;
    QDate date;
};

struct GridCell
{
    int operation = 0;
    int digits = 0;
    int problems = 0;
    int errors = 0;
    double errorShare = 0;
    double secondsPerProblem = 0;
};

struct ReviewProblem
{
    int operation = 0;
    int digits = 0;
    qint64 x = 0;
    qint64 y = 0;
    qint64 result = 0;

    bool operator==(const ReviewProblem &) const = default;
};

// What the history window shows above its tables when something went wrong.
struct Notice
{
    enum class Kind {
        None,
        NotRecorded, // the last problem could not be written
        ReadOnly, // a newer version's file: shown, never changed
        Unavailable, // no file could be opened at all
        SetAside, // a damaged file was moved away, a new history began
    };
    Kind kind = Kind::None;
    QString text; // short, Russian, for the window
    QString reason; // the detail, as in the log

    bool operator==(const Notice &) const = default;
};

// The summary and the segments it is made from, from one reading.
struct Overview
{
    Summary summary;
    QList<SegmentRow> segments;
};

class HistoryStore
{
public:
    // The schema this program writes.
    static constexpr int SchemaVersion = 2;
    // PRAGMA application_id: "Цфрл" would not fit, so "TSFR".
    static constexpr qint32 ApplicationId = 0x54534652;

    struct Options
    {
        // The file; empty: the user's (historypath::userFile()).
        QByteArray path;
        Clock clock;
        int busyTimeoutMs = 2000;
    };

    HistoryStore();
    explicit HistoryStore(Options options);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    QDateTime now() const;

    // The next record begins a new run, started at the given moment.
    void beginRun(qint64 startedMs);
    // Writes one problem; its runId is the store's. Whether it was written.
    bool record(const ProblemRecord &problem);

    Summary summary(const Filter &filter);
    // Both at once, as the history window shows them: half the reading.
    Overview overview(const Filter &filter);
    QList<SegmentRow> segments(const Filter &filter);
    QList<RunRow> runs(const Filter &filter);
    // Problems with misses first (most errors first), then the slowest.
    QList<HardProblem> hardProblems(const Filter &filter, int limit = 100);
    // The operation × digits pairs that have problems, in that order.
    QList<GridCell> grid(const Filter &filter);
    // Every recorded problem in the order of recording.
    QList<ProblemRecord> problems(const Filter &filter);

    // The whole miss list, oldest miss first.
    QList<ReviewProblem> misses();
    // Up to `limit` problems of the miss list, shuffled by `random` and
    // mixed across operations and digits: the pairs take turns, so that a
    // long list of one kind does not crowd out the others.
    QList<ReviewProblem> reviewProblems(QRandomGenerator &random, int limit = 15);

    // "Очистить историю": every problem, run and miss. Whether it was done.
    bool clear();

    const Notice &notice() const { return notice_; }
    // The file in use, once opened (after links): for the window and tests.
    QByteArray filePath() const { return openedPath_; }

private:
    struct Private;
    enum class Access { Read, Write };
    bool ensureOpen(Access access);
    bool openFile();
    void failed(Notice::Kind kind, const QString &text, const QString &reason);
    void succeeded();
    bool damagedNow(const QString &reason);

    Options options_;
    std::unique_ptr<Private> d_;
    QByteArray openedPath_;
    Notice notice_;
    qint64 runId_ = 0;
    qint64 runStartedMs_ = 0;
    bool readOnly_ = false;
};

// The wrong answers as stored: "12,15"; and back.
QString joinWrongAnswers(const QList<qint64> &answers);
QList<qint64> splitWrongAnswers(const QString &text);

} // namespace history
