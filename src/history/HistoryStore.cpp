// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryStore.h"

#include "SqliteDatabase.h"

#include <QRandomGenerator>

#include <algorithm>
#include <map>

namespace history {

using sqlite::Database;
using sqlite::SqlStatus;
using sqlite::Statement;
using sqlite::Transaction;

Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

QString joinWrongAnswers(const QList<qint64> &answers)
{
    QString text;
    for (qint64 a : answers) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::number(a);
    }
    return text;
}

QList<qint64> splitWrongAnswers(const QString &text)
{
    QList<qint64> answers;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        answers.append(part.toLongLong());
    return answers;
}

namespace {

// --- Schema --------------------------------------------------------------------

// Each step takes the schema from the version before it to its own, inside
// the transaction that also sets user_version, so a step is done whole or
// not at all. A step, once released, is never changed: a later change is a
// new step.
SqlStatus toVersion1(Database &db)
{
    return db.exec(R"(
        CREATE TABLE runs (
            id INTEGER PRIMARY KEY,
            started_ms INTEGER NOT NULL
        );
        CREATE TABLE problems (
            id INTEGER PRIMARY KEY,
            run_id INTEGER NOT NULL REFERENCES runs (id),
            segment INTEGER NOT NULL,
            review INTEGER NOT NULL,
            answered_ms INTEGER NOT NULL,
            local_date TEXT NOT NULL,
            operation INTEGER NOT NULL CHECK (operation BETWEEN 1 AND 4),
            digits INTEGER NOT NULL CHECK (digits BETWEEN 1 AND 6),
            x INTEGER NOT NULL,
            y INTEGER NOT NULL,
            result INTEGER NOT NULL,
            wrong TEXT NOT NULL,
            errors INTEGER NOT NULL,
            first_ms INTEGER NOT NULL,
            right_ms INTEGER NOT NULL,
            delay_s INTEGER NOT NULL,
            shown INTEGER NOT NULL
        );
        CREATE TABLE misses (
            operation INTEGER NOT NULL,
            x INTEGER NOT NULL,
            y INTEGER NOT NULL,
            digits INTEGER NOT NULL,
            result INTEGER NOT NULL,
            missed_ms INTEGER NOT NULL,
            cleared_on TEXT,
            PRIMARY KEY (operation, x, y)
        ) WITHOUT ROWID;
        PRAGMA application_id = 1414743634;
        PRAGMA user_version = 1;
    )");
}

// The queries group the problems by run and segment; without an index each
// of them sorted the whole table first (on 100,000 problems, twice as slow:
// bench/history).
SqlStatus toVersion2(Database &db)
{
    return db.exec(R"(
        CREATE INDEX problems_by_segment ON problems (run_id, segment);
        PRAGMA user_version = 2;
    )");
}

using Migration = SqlStatus (*)(Database &);
// migrations[v] takes version v to v + 1.
constexpr Migration migrations[] = {&toVersion1, &toVersion2};
static_assert(std::size(migrations) == HistoryStore::SchemaVersion);

// The filter of every query, always the same text; the values are bound:
// ?1 operation (0: all), ?2 digits (0: all), ?3 the first local date ("").
#define HISTORY_FILTER " WHERE (?1 = 0 OR operation = ?1) AND (?2 = 0 OR digits = ?2) AND local_date >= ?3 "

QString dateText(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

QDate dateOf(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}

double share(double errors, double problems)
{
    return errors + problems > 0 ? errors / (errors + problems) : 0;
}

double perProblem(double ms, double problems)
{
    return problems > 0 ? ms / problems / 1000.0 : 0;
}

// What the window says of a write that failed.
QString unwrittenText(const SqlStatus &s)
{
    if (s.busy())
        return QStringLiteral("История не записана: файл истории занят другой программой.");
    if (s.full())
        return QStringLiteral("История не записана: на диске нет места.");
    if (s.readOnly())
        return QStringLiteral("История не записана: файл истории только для чтения.");
    return QStringLiteral("История не записана: ошибка файла истории.");
}

} // namespace

struct HistoryStore::Private
{
    Database db;
    // The last failure logged, so that the same one is not logged again.
    QString lastLogged;
};

HistoryStore::HistoryStore()
    : HistoryStore(Options{})
{
}

HistoryStore::HistoryStore(Options options)
    : options_(std::move(options))
    , d_(std::make_unique<Private>())
{
    if (!options_.clock)
        options_.clock = systemClock();
}

HistoryStore::~HistoryStore() = default;

QDateTime HistoryStore::now() const
{
    return options_.clock();
}

void HistoryStore::failed(Notice::Kind kind, const QString &text, const QString &reason)
{
    notice_ = Notice{kind, text, reason};
    const QString line = text + QLatin1Char('|') + reason;
    if (line == d_->lastLogged)
        return;
    d_->lastLogged = line;
    qCWarning(lcHistory).noquote() << "history:" << historypath::displayPath(openedPath_) << reason;
}

void HistoryStore::succeeded()
{
    if (notice_.kind == Notice::Kind::NotRecorded || notice_.kind == Notice::Kind::Unavailable) {
        qCInfo(lcHistory).noquote() << "history: recorded again in" << historypath::displayPath(openedPath_);
        notice_ = Notice{};
        d_->db.setBusyTimeout(options_.busyTimeoutMs);
    }
    d_->lastLogged.clear();
}

bool HistoryStore::damagedNow(const QString &reason)
{
    d_->db.close();
    const HistoryResult<QByteArray> moved = historypath::setAside(openedPath_, now());
    if (!moved.ok()) {
        failed(Notice::Kind::Unavailable, QStringLiteral("История не записывается: файл истории повреждён."),
               reason + QStringLiteral("; it could not be set aside: ") + moved.reason());
        return false;
    }
    qCWarning(lcHistory).noquote() << "history:" << historypath::displayPath(openedPath_)
                                   << "is not a readable history (" << reason << "); set aside as"
                                   << historypath::displayPath(moved.value());
    notice_ =
        Notice{Notice::Kind::SetAside,
               QStringLiteral("Прежний файл истории не читался; он сохранён как %1, история начата заново.")
                   .arg(historypath::displayPath(moved.value())),
               reason};
    runId_ = 0;
    return true;
}

namespace {

struct Header
{
    qint64 application = 0;
    qint64 version = 0;
    qint64 objects = 0; // tables, indexes... of any owner
};

// Migrates from nothing to the current version.
SqlStatus migrate(Database &db, qint64 from)
{
    Transaction t(db);
    SqlStatus s = t.begun();
    // Another copy may have migrated meanwhile.
    qint64 version = from;
    if (s.ok())
        s = db.queryInt("PRAGMA user_version", &version);
    for (qint64 v = version; s.ok() && v < HistoryStore::SchemaVersion; ++v)
        s = migrations[v](db);
    if (s.ok())
        s = t.commit();
    return s;
}

// A new history, made under a temporary name and put at the path whole
// (HistoryPath.h says why). When another copy put its own there first,
// that one is used.
HistoryResult<> createFile(const QByteArray &path)
{
    const HistoryResult<QByteArray> temporary = historypath::makeTemporary(path);
    if (!temporary.ok())
        return HistoryResult<>(temporary);
    SqlStatus s;
    {
        Database db;
        s = db.open(temporary.value(), Database::Mode::ReadWrite);
        if (s.ok())
            s = db.exec("PRAGMA journal_mode = WAL");
        if (s.ok())
            s = migrate(db, 0);
        // Closing the last connection moves everything into the file and
        // removes its -wal.
    }
    if (!s.ok()) {
        historypath::removeTemporary(temporary.value());
        return HistoryFailure{s.reason()};
    }
    return HistoryResult<>(historypath::install(temporary.value(), path));
}

// Opens the file and reads what tells whose it is and which version:
// reading them reads the file's header and its schema, the first place
// where damage shows. A read-only file system, where SQLite cannot make
// the -shm of a WAL file, is opened as immutable: the history is still shown.
SqlStatus openAndInspect(Database &db, const QByteArray &path, Database::Mode mode, int busyTimeoutMs,
                         Header *header)
{
    if (!historypath::looksLikeSqlite(path))
        return {26 /* SQLITE_NOTADB */, QStringLiteral("file is not a database")};
    SqlStatus s = db.open(path, mode);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (s.ok()) {
            db.setBusyTimeout(busyTimeoutMs);
            s = db.queryInt("PRAGMA application_id", &header->application);
            if (s.ok())
                s = db.queryInt("PRAGMA user_version", &header->version);
            if (s.ok())
                s = db.queryInt("SELECT count(*) FROM sqlite_master", &header->objects);
        }
        if ((s.code() != 14 /* SQLITE_CANTOPEN */ && !s.readOnly()) || attempt > 0)
            break;
        s = db.open(path, Database::Mode::Immutable);
    }
    if (!s.ok())
        db.close();
    return s;
}

} // namespace

bool HistoryStore::openFile()
{
    readOnly_ = false;
    historypath::Location where{options_.path, false};
    if (where.path.isEmpty()) {
        const HistoryResult<historypath::Location> user = historypath::userFile();
        if (!user.ok()) {
            failed(Notice::Kind::Unavailable, QStringLiteral("История не записывается: нет папки для неё."),
                   user.reason());
            return false;
        }
        where = user.value();
    }
    openedPath_ = where.path;
    Database &db = d_->db;
    SqlStatus s;
    // A damaged file is set aside and the next try starts a new one; a
    // third damaged file in a row is not chased further.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const HistoryResult<historypath::Prepared> prepared = historypath::prepare(where);
        if (!prepared.ok()) {
            failed(Notice::Kind::Unavailable,
                   QStringLiteral("История не записывается: файл истории недоступен."), prepared.reason());
            return false;
        }
        openedPath_ = prepared.value().path;
        if (!prepared.value().exists) {
            if (const HistoryResult<> made = createFile(openedPath_); !made.ok()) {
                failed(Notice::Kind::Unavailable,
                       QStringLiteral("История не записывается: файл истории не создаётся."), made.reason());
                return false;
            }
        }
        Header header;
        s = openAndInspect(db, openedPath_, Database::Mode::ReadWrite, options_.busyTimeoutMs, &header);
        const bool fresh = header.objects == 0 && header.version == 0;
        if (s.ok() && !fresh && header.application != ApplicationId)
            s = SqlStatus(26 /* SQLITE_NOTADB */, QStringLiteral("an SQLite database of another program "
                                                                 "(application_id %1, user_version %2)")
                                                      .arg(header.application)
                                                      .arg(header.version));
        if (s.ok() && header.version > SchemaVersion) {
            // Opened again read-only, so that nothing at all is written to
            // it, not even the journal mode.
            s = openAndInspect(db, openedPath_, Database::Mode::ReadOnly, options_.busyTimeoutMs, &header);
            if (!s.ok())
                break;
            readOnly_ = true;
            const QString why = QStringLiteral("schema version %1 is newer than this program's %2; read only")
                                    .arg(header.version)
                                    .arg(SchemaVersion);
            notice_ = Notice{Notice::Kind::ReadOnly,
                             QStringLiteral("История записана более новой версией Цифролова: она показана, "
                                            "но новые примеры в неё не записываются."),
                             why};
            qCWarning(lcHistory).noquote() << "history:" << historypath::displayPath(openedPath_) << why;
            return true;
        }
        if (s.ok() && db.isReadOnly()) {
            readOnly_ = true;
            return true;
        }
        if (s.ok()) {
            // WAL lets a reader and a writer, such as two copies of the
            // program, work at once; it cannot change inside a transaction,
            // so it comes before the migrations.
            s = db.exec("PRAGMA journal_mode = WAL");
            if (s.ok())
                s = db.exec("PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON");
            if (s.ok() && header.version < SchemaVersion)
                s = migrate(db, header.version);
            if (s.ok())
                return true;
            // A file that can be read but not written (its folder is
            // read-only, so no -shm or -wal can be made): shown, not written.
            if (s.readOnly() && header.version == SchemaVersion
                && openAndInspect(db, openedPath_, Database::Mode::Immutable, options_.busyTimeoutMs, &header)
                       .ok()) {
                readOnly_ = true;
                return true;
            }
        }
        if (!s.damaged())
            break;
        if (!damagedNow(s.reason()))
            return false;
    }
    db.close();
    failed(Notice::Kind::Unavailable, unwrittenText(s), s.reason());
    return false;
}

bool HistoryStore::ensureOpen(Access access)
{
    if (!d_->db.isOpen() && !openFile())
        return false;
    if (access == Access::Write && readOnly_) {
        // A newer version's file keeps its own notice; a read-only file
        // gets the usual one.
        if (notice_.kind != Notice::Kind::ReadOnly)
            failed(Notice::Kind::NotRecorded, unwrittenText(SqlStatus(8 /* SQLITE_READONLY */, {})),
                   QStringLiteral("the file is read-only"));
        return false;
    }
    return true;
}

void HistoryStore::beginRun(qint64 startedMs)
{
    runId_ = 0;
    runStartedMs_ = startedMs;
}

namespace {

// One problem, its run's row when it is the run's first, and the miss list,
// in one transaction. *run: the run's id, 0 for a new run.
SqlStatus writeProblem(Database &db, const ProblemRecord &p, qint64 runStartedMs, qint64 *runId)
{
    Transaction t(db);
    SqlStatus s = t.begun();
    qint64 run = *runId;
    // The run's row is made with its first problem: a run without problems
    // leaves nothing behind, and the start of the program no trace on disk.
    if (s.ok() && run == 0) {
        Statement *insertRun = nullptr;
        s = db.cached("INSERT INTO runs (started_ms) VALUES (?1)", &insertRun);
        if (s.ok())
            s = insertRun->bind(1, runStartedMs ? runStartedMs : p.answeredMs).run();
        run = db.lastInsertId();
    }
    if (s.ok()) {
        Statement *insert = nullptr;
        s = db.cached("INSERT INTO problems (run_id, segment, review, answered_ms, local_date, operation, "
                      "digits, x, y, result, wrong, errors, first_ms, right_ms, delay_s, shown) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
                      &insert);
        if (s.ok())
            s = insert->bind(1, run)
                    .bind(2, p.segment)
                    .bind(3, p.review ? 1 : 0)
                    .bind(4, p.answeredMs)
                    .bind(5, dateText(p.localDate))
                    .bind(6, p.operation)
                    .bind(7, p.digits)
                    .bind(8, p.x)
                    .bind(9, p.y)
                    .bind(10, p.result)
                    .bind(11, joinWrongAnswers(p.wrongAnswers))
                    .bind(12, qint64(p.wrongAnswers.size()))
                    .bind(13, p.msToFirstAnswer)
                    .bind(14, p.msToRightAnswer)
                    .bind(15, p.hideDelaySeconds)
                    .bind(16, p.showNumbersPresses)
                    .run();
    }
    if (s.ok() && !p.wrongAnswers.isEmpty()) {
        // A new miss, or a miss again: its progress out of the list starts over.
        Statement *miss = nullptr;
        s = db.cached("INSERT INTO misses (operation, x, y, digits, result, missed_ms, cleared_on) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL) ON CONFLICT (operation, x, y) "
                      "DO UPDATE SET missed_ms = excluded.missed_ms, cleared_on = NULL",
                      &miss);
        if (s.ok())
            s = miss->bind(1, p.operation)
                    .bind(2, p.x)
                    .bind(3, p.y)
                    .bind(4, p.digits)
                    .bind(5, p.result)
                    .bind(6, p.answeredMs)
                    .run();
    } else if (s.ok() && p.review) {
        // Right at once in a review: on a second local date the problem
        // leaves the list; on the first its date is noted.
        Statement *leave = nullptr;
        s = db.cached("DELETE FROM misses WHERE operation = ?1 AND x = ?2 AND y = ?3 "
                      "AND cleared_on IS NOT NULL AND cleared_on <> ?4",
                      &leave);
        if (s.ok())
            s = leave->bind(1, p.operation).bind(2, p.x).bind(3, p.y).bind(4, dateText(p.localDate)).run();
        Statement *note = nullptr;
        if (s.ok())
            s = db.cached("UPDATE misses SET cleared_on = ?4 "
                          "WHERE operation = ?1 AND x = ?2 AND y = ?3 AND cleared_on IS NULL",
                          &note);
        if (s.ok())
            s = note->bind(1, p.operation).bind(2, p.x).bind(3, p.y).bind(4, dateText(p.localDate)).run();
    }
    if (s.ok())
        s = t.commit();
    if (s.ok())
        *runId = run;
    return s;
}

} // namespace

bool HistoryStore::record(const ProblemRecord &problem)
{
    if (!ensureOpen(Access::Write))
        return false;
    SqlStatus s = writeProblem(d_->db, problem, runStartedMs_, &runId_);
    if (s.damaged() && damagedNow(s.reason()) && ensureOpen(Access::Write))
        s = writeProblem(d_->db, problem, runStartedMs_, &runId_);
    if (s.ok()) {
        succeeded();
        return true;
    }
    if (s.busy()) {
        // The drill waits no longer than a moment for the next tries; a
        // write that goes through again restores the full timeout.
        d_->db.setBusyTimeout(std::min(options_.busyTimeoutMs, 100));
    }
    if (d_->db.isOpen() || notice_.kind != Notice::Kind::Unavailable)
        failed(Notice::Kind::NotRecorded, unwrittenText(s), s.reason());
    return false;
}

// --- Queries -----------------------------------------------------------------

namespace {

// Runs a query with the filter bound, handing each row to `row`.
template <typename Row>
SqlStatus select(Database &db, const char *sql, const Filter &filter, const QDate &today, Row row,
                 qint64 extra = -1)
{
    Statement *st = nullptr;
    SqlStatus s = db.cached(sql, &st);
    if (!s.ok())
        return s;
    QString from;
    if (filter.period == Period::Week)
        from = dateText(today.addDays(-6));
    else if (filter.period == Period::Month)
        from = dateText(today.addDays(-29));
    st->bind(1, filter.operation).bind(2, filter.digits).bind(3, from);
    if (extra >= 0)
        st->bind(4, extra);
    for (bool more = true; more;) {
        s = st->step(&more);
        if (!s.ok())
            return s;
        if (more)
            row(*st);
    }
    st->reset();
    return {};
}

} // namespace

// Each query below: the rows it found; on failure what it found so far is
// dropped and the failure logged, and damage sets the file aside.
#define HISTORY_QUERY(status)                                                                                \
    do {                                                                                                     \
        if (!(status).ok()) {                                                                                \
            if ((status).damaged())                                                                          \
                damagedNow((status).reason());                                                               \
            else                                                                                             \
                qCWarning(lcHistory).noquote() << "history: a query failed:" << (status).reason();           \
            return {};                                                                                       \
        }                                                                                                    \
    } while (false)

Overview HistoryStore::overview(const Filter &filter)
{
    if (!ensureOpen(Access::Read))
        return {};
    Database &db = d_->db;
    const QDate today = now().date();
    // One pass over the problems, by segment, for the chart and the summary
    // alike (a history holds some hundred times fewer segments than
    // problems). A review's segment mixes operations and digits: 0 says so.
    struct Segment
    {
        SegmentRow row;
        double ms;
        qint64 last; // answered_ms of its last problem
        qint64 lastId;
    };
    QList<Segment> segments;
    SqlStatus s =
        select(db,
               "SELECT run_id, segment, MIN(local_date), "
               "CASE WHEN MIN(operation) = MAX(operation) THEN MIN(operation) ELSE 0 END, "
               "CASE WHEN MIN(digits) = MAX(digits) THEN MIN(digits) ELSE 0 END, "
               "COUNT(*), TOTAL(errors), TOTAL(right_ms), MIN(answered_ms) AS t, MAX(answered_ms), "
               "MAX(id) FROM problems" HISTORY_FILTER "GROUP BY run_id, segment ORDER BY t, run_id, segment",
               filter, today, [&](const Statement &st) {
                   SegmentRow r;
                   r.runId = st.int64(0);
                   r.segment = int(st.int64(1));
                   r.date = dateOf(st.text(2));
                   r.operation = int(st.int64(3));
                   r.digits = int(st.int64(4));
                   r.problems = int(st.int64(5));
                   r.errors = int(st.real(6));
                   r.secondsPerProblem = perProblem(st.real(7), r.problems);
                   r.errorShare = share(r.errors, r.problems);
                   segments.append({r, st.real(7), st.int64(9), st.int64(10)});
               });
    HISTORY_QUERY(s);
    Overview out;
    Summary &sum = out.summary;
    double ms = 0;
    QList<qint64> runs;
    const Segment *best = nullptr;
    for (const Segment &g : segments) {
        out.segments.append(g.row);
        runs.append(g.row.runId);
        sum.problems += g.row.problems;
        sum.errors += g.row.errors;
        ms += g.ms;
        const auto rate = [](const Segment &x) { return x.ms / x.row.problems; };
        if (g.row.problems >= 10
            && (!best || rate(g) < rate(*best) || (rate(g) == rate(*best) && g.row.date < best->row.date)))
            best = &g;
    }
    std::sort(runs.begin(), runs.end());
    sum.runs = int(std::unique(runs.begin(), runs.end()) - runs.begin());
    sum.errorShare = share(sum.errors, sum.problems);
    sum.secondsPerProblem = perProblem(ms, sum.problems);
    if (best) {
        sum.bestSecondsPerProblem = perProblem(best->ms, best->row.problems);
        sum.bestDate = best->row.date;
    }
    std::sort(segments.begin(), segments.end(), [](const Segment &x, const Segment &y) {
        return x.last != y.last ? x.last > y.last : x.lastId > y.lastId;
    });
    double lastProblems = 0;
    double lastMs = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(10, segments.size()); ++i) {
        lastProblems += segments[i].row.problems;
        lastMs += segments[i].ms;
    }
    sum.secondsPerProblemLast10Segments = perProblem(lastMs, lastProblems);

    Filter anyTime = filter;
    anyTime.period = Period::All;
    QList<QDate> dates;
    s = select(db, "SELECT DISTINCT local_date FROM problems" HISTORY_FILTER "ORDER BY local_date DESC",
               anyTime, today, [&](const Statement &st) { dates.append(dateOf(st.text(0))); });
    HISTORY_QUERY(s);
    // Today may have no problem yet without breaking the streak.
    QDate expected = !dates.isEmpty() && dates.first() == today ? today : today.addDays(-1);
    for (const QDate &date : dates) {
        if (date > expected)
            continue; // a date after today: the clock was set back
        if (date != expected)
            break;
        ++sum.daysInARow;
        expected = expected.addDays(-1);
    }
    return out;
}

Summary HistoryStore::summary(const Filter &filter)
{
    return overview(filter).summary;
}

QList<SegmentRow> HistoryStore::segments(const Filter &filter)
{
    return overview(filter).segments;
}

QList<RunRow> HistoryStore::runs(const Filter &filter)
{
    if (!ensureOpen(Access::Read))
        return {};
    QList<RunRow> rows;
    const SqlStatus s = select(
        d_->db,
        "SELECT run_id, (SELECT started_ms FROM runs WHERE runs.id = run_id) AS started, MAX(review), "
        "COUNT(DISTINCT segment), COUNT(*), TOTAL(errors), TOTAL(right_ms) FROM problems" HISTORY_FILTER
        "GROUP BY run_id ORDER BY started, run_id",
        filter, now().date(), [&](const Statement &st) {
            RunRow r;
            r.runId = st.int64(0);
            r.started = QDateTime::fromMSecsSinceEpoch(st.int64(1)).toLocalTime();
            r.review = st.int64(2) != 0;
            r.segments = int(st.int64(3));
            r.problems = int(st.int64(4));
            r.errors = int(st.real(5));
            r.secondsPerProblem = perProblem(st.real(6), r.problems);
            r.errorShare = share(r.errors, r.problems);
            rows.append(r);
        });
    HISTORY_QUERY(s);
    return rows;
}

QList<HardProblem> HistoryStore::hardProblems(const Filter &filter, int limit)
{
    if (!ensureOpen(Access::Read))
        return {};
    QList<HardProblem> rows;
    const SqlStatus s = select(
        d_->db,
        "SELECT operation, digits, x, y, result, wrong, right_ms, local_date FROM problems" HISTORY_FILTER
        "ORDER BY errors > 0 DESC, errors DESC, right_ms DESC, id LIMIT ?4",
        filter, now().date(),
        [&](const Statement &st) {
            HardProblem r;
            r.operation = int(st.int64(0));
            r.digits = int(st.int64(1));
            r.x = st.int64(2);
            r.y = st.int64(3);
            r.result = st.int64(4);
            r.wrongAnswers = splitWrongAnswers(st.text(5));
            r.seconds = double(st.int64(6)) / 1000.0;
            r.date = dateOf(st.text(7));
            rows.append(r);
        },
        std::max(limit, 0));
    HISTORY_QUERY(s);
    return rows;
}

QList<GridCell> HistoryStore::grid(const Filter &filter)
{
    if (!ensureOpen(Access::Read))
        return {};
    QList<GridCell> rows;
    const SqlStatus s =
        select(d_->db,
               "SELECT operation, digits, COUNT(*), TOTAL(errors), TOTAL(right_ms) "
               "FROM problems" HISTORY_FILTER "GROUP BY operation, digits ORDER BY operation, digits",
               filter, now().date(), [&](const Statement &st) {
                   GridCell c;
                   c.operation = int(st.int64(0));
                   c.digits = int(st.int64(1));
                   c.problems = int(st.int64(2));
                   c.errors = int(st.real(3));
                   c.errorShare = share(c.errors, c.problems);
                   c.secondsPerProblem = perProblem(st.real(4), c.problems);
                   rows.append(c);
               });
    HISTORY_QUERY(s);
    return rows;
}

QList<ProblemRecord> HistoryStore::problems(const Filter &filter)
{
    if (!ensureOpen(Access::Read))
        return {};
    QList<ProblemRecord> rows;
    const SqlStatus s =
        select(d_->db,
               "SELECT answered_ms, local_date, run_id, segment, review, operation, digits, x, y, "
               "result, wrong, first_ms, right_ms, delay_s, shown FROM problems" HISTORY_FILTER "ORDER BY id",
               filter, now().date(), [&](const Statement &st) {
                   ProblemRecord p;
                   p.answeredMs = st.int64(0);
                   p.localDate = dateOf(st.text(1));
                   p.runId = st.int64(2);
                   p.segment = int(st.int64(3));
                   p.review = st.int64(4) != 0;
                   p.operation = int(st.int64(5));
                   p.digits = int(st.int64(6));
                   p.x = st.int64(7);
                   p.y = st.int64(8);
                   p.result = st.int64(9);
                   p.wrongAnswers = splitWrongAnswers(st.text(10));
                   p.msToFirstAnswer = st.int64(11);
                   p.msToRightAnswer = st.int64(12);
                   p.hideDelaySeconds = int(st.int64(13));
                   p.showNumbersPresses = int(st.int64(14));
                   rows.append(p);
               });
    HISTORY_QUERY(s);
    return rows;
}

QList<ReviewProblem> HistoryStore::misses()
{
    if (!ensureOpen(Access::Read))
        return {};
    QList<ReviewProblem> rows;
    Statement *st = nullptr;
    SqlStatus s = d_->db.cached(
        "SELECT operation, digits, x, y, result FROM misses ORDER BY missed_ms, operation, x, y", &st);
    for (bool more = s.ok(); more;) {
        s = st->step(&more);
        if (more)
            rows.append(ReviewProblem{int(st->int64(0)), int(st->int64(1)), st->int64(2), st->int64(3),
                                      st->int64(4)});
    }
    HISTORY_QUERY(s);
    return rows;
}

QList<ReviewProblem> HistoryStore::reviewProblems(QRandomGenerator &random, int limit)
{
    // Each operation and digit count is a pile, shuffled; the piles, in a
    // shuffled order, give one problem each in turn; the pick is shuffled
    // again so that the turns do not show.
    std::map<std::pair<int, int>, QList<ReviewProblem>> piles;
    for (const ReviewProblem &p : misses())
        piles[{p.operation, p.digits}].append(p);
    const auto shuffle = [&random](auto &list) {
        for (qsizetype i = list.size() - 1; i > 0; --i)
            list.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
    };
    QList<QList<ReviewProblem>> order;
    for (auto &[kind, pile] : piles) {
        shuffle(pile);
        order.append(pile);
    }
    shuffle(order);
    QList<ReviewProblem> picked;
    for (qsizetype round = 0; picked.size() < limit; ++round) {
        bool any = false;
        for (const QList<ReviewProblem> &pile : order) {
            if (round < pile.size() && picked.size() < limit) {
                picked.append(pile[round]);
                any = true;
            }
        }
        if (!any)
            break;
    }
    shuffle(picked);
    return picked;
}

bool HistoryStore::clear()
{
    if (!ensureOpen(Access::Write))
        return false;
    Database &db = d_->db;
    SqlStatus s;
    {
        Transaction t(db);
        s = t.begun();
        if (s.ok())
            s = db.exec("DELETE FROM problems; DELETE FROM runs; DELETE FROM misses");
        if (s.ok())
            s = t.commit();
    }
    if (!s.ok()) {
        if (s.damaged())
            damagedNow(s.reason());
        else
            failed(Notice::Kind::NotRecorded,
                   QStringLiteral("История не очищена: ")
                       + unwrittenText(s).section(QLatin1Char(':'), 1).trimmed(),
                   s.reason());
        return false;
    }
    // The deleted rows' pages were overwritten (secure_delete); the old
    // ones in the WAL go with a checkpoint. Another reader may hold it up,
    // which costs nothing but the WAL's size.
    (void)db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    runId_ = 0;
    return true;
}

} // namespace history
