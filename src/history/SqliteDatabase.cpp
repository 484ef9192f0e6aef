// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <utility>

// Wraps SQLite's C handles so that their lifetime follows C++ scope and each failure comes back as
// an SqlStatus. A Database opens the connection and hands out Statements, either owned by the
// caller or kept in its cache; a Statement is bound, stepped and read, and a Transaction brackets
// such work with BEGIN and COMMIT or ROLLBACK. Statements and transactions only borrow the
// connection, so they must not be used after it closes.
Q_LOGGING_CATEGORY(lcHistory, "tsifrolov.history")

namespace sqlite {

// The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY, so the
// tests below need not know the extended codes.
SqlStatus::SqlStatus(int code, QString reason)
    : code_(code & 0xff)
    , reason_(std::move(reason))
{
}

bool SqlStatus::busy() const
{
    return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED;
}

bool SqlStatus::full() const
{
    return code_ == SQLITE_FULL;
}

bool SqlStatus::readOnly() const
{
    return code_ == SQLITE_READONLY || code_ == SQLITE_PERM;
}

bool SqlStatus::damaged() const
{
    return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB;
}

namespace {

// ROW and DONE count as success too, so a caller of step() learns from its row flag, not from the
// status, whether the rows have ended. The message is copied into a QString because SQLite owns
// the text and may overwrite it at the next call.
SqlStatus statusOf(int rc, sqlite3 *db)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return {};
    // The connection's message says more than the code's ("no such table:
    // x" rather than "SQL logic error"), when it belongs to this failure.
    const char *message =
        db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff) ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return {rc, QString::fromUtf8(message)};
}

} // namespace

// --- Statement ---------------------------------------------------------------

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

// The source is left with a null handle, so its destructor finalizes nothing and the statement is
// finalized once.
Statement::Statement(Statement &&other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr))
    , db_(other.db_)
    , bindFailed_(other.bindFailed_)
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    // Moving onto itself would otherwise finalize the very handle it is to keep.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = other.db_;
        bindFailed_ = other.bindFailed_;
    }
    return *this;
}

SqlStatus Statement::status(int rc) const
{
    return statusOf(rc, db_);
}

Statement &Statement::bind(int index, qint64 value)
{
    // Gathered with |=, so one failure in a chain of binds is not hidden by a later success; only
    // reset() clears it.
    bindFailed_ |= sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK;
    return *this;
}

Statement &Statement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is gone once this returns.
    bindFailed_ |=
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK;
    return *this;
}

Statement &Statement::bindNull(int index)
{
    bindFailed_ |= sqlite3_bind_null(stmt_, index) != SQLITE_OK;
    return *this;
}

SqlStatus Statement::step(bool *row)
{
    *row = false;
    if (!stmt_)
        return {SQLITE_MISUSE, QStringLiteral("no statement")};
    // Stops before running: SQLite reads an unbound parameter as NULL, and the statement would go
    // ahead with it.
    if (bindFailed_)
        return {SQLITE_RANGE, QStringLiteral("a value could not be bound")};
    const int rc = sqlite3_step(stmt_);
    *row = rc == SQLITE_ROW;
    return status(rc);
}

SqlStatus Statement::run()
{
    // Starts true only to enter the loop; the step that reports the end sets it false. Rows met on
    // the way are dropped.
    bool row = true;
    while (row) {
        if (SqlStatus s = step(&row); !s.ok())
            return s;
    }
    return {};
}

void Statement::reset()
{
    // SQLite's reset keeps the old bindings, so they are cleared apart. Its result only repeats
    // the last step's error, which step() has already given.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    bindFailed_ = false;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

QString Statement::text(int column) const
{
    // The text is asked for before its length: this call may convert the value to UTF-8, and the
    // byte count must be of the converted form. A NULL gives a null pointer and length 0, so an
    // empty QString.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// --- Database ----------------------------------------------------------------

Database::~Database()
{
    close();
}

SqlStatus Database::status(int rc) const
{
    return statusOf(rc, db_);
}

SqlStatus Database::open(const QByteArray &path, Mode mode)
{
    close();
    // NOMUTEX leaves the connection without a lock of its own, so two threads must not use it at
    // the same time.
    int flags = (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY)
                | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    QByteArray name = path;
    if (mode == Mode::Immutable) {
        // Only a URI says "immutable"; the path's bytes are escaped in it.
        flags |= SQLITE_OPEN_URI;
        // Escaping keeps a "?" or "#" in the path from ending the file name: "/a b?.db" becomes
        // "file:/a%20b%3F.db?immutable=1". Slashes stay as they are.
        name = "file:" + path.toPercentEncoding("/") + "?immutable=1";
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. The reason is read from it first,
        // then it must be closed, and db_ stays null.
        SqlStatus failed = statusOf(rc, db);
        sqlite3_close(db);
        return failed;
    }
    db_ = db;
    // From here results may carry extended codes, which is why comparisons are made on the low
    // byte.
    sqlite3_extended_result_codes(db_, 1);
    return {};
}

void Database::close()
{
    cache_.clear();
    if (db_) {
        // Every statement is finalized above, so the close cannot be
        // refused as busy.
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

bool Database::isReadOnly() const
{
    // SQLite answers 1 for read-only, 0 for writable and -1 for an unknown name; a closed database
    // gives false.
    return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

void Database::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(db_, milliseconds);
}

SqlStatus Database::exec(const char *sql)
{
    if (!db_)
        return {SQLITE_MISUSE, QStringLiteral("the database is not open")};
    return status(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// Whatever *out held is finalized first, even if preparing then fails.
SqlStatus Database::prepare(const char *sql, Statement *out)
{
    *out = Statement();
    if (!db_)
        return {SQLITE_MISUSE, QStringLiteral("the database is not open")};
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, 0, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return status(rc);
    *out = Statement(stmt, db_);
    return {};
}

SqlStatus Database::cached(const char *sql, Statement **out)
{
    *out = nullptr;
    // The lookup compares addresses, not text: the same SQL written in two places may get two
    // statements, and a buffer reused for other SQL would find the old one.
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
        if (!db_)
            return {SQLITE_MISUSE, QStringLiteral("the database is not open")};
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            return status(rc);
        // Statement's constructor is private to its friend Database, so std::make_unique could not
        // call it.
        found = cache_.emplace(sql, std::unique_ptr<Statement>(new Statement(stmt, db_))).first;
    }
    // Every call resets the shared statement, so asking for the same SQL again while still reading
    // its rows would cut that reading short.
    found->second->reset();
    *out = found->second.get();
    return {};
}

// Gives 0 both when there is no row and when the value is NULL.
SqlStatus Database::queryInt(const char *sql, qint64 *value)
{
    *value = 0;
    Statement st;
    if (SqlStatus s = prepare(sql, &st); !s.ok())
        return s;
    bool row = false;
    if (SqlStatus s = st.step(&row); !s.ok())
        return s;
    if (row)
        *value = st.int64(0);
    return {};
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

// --- Transaction -------------------------------------------------------------

Transaction::Transaction(Database &db)
    : db_(db)
    , begun_(db.exec("BEGIN IMMEDIATE"))
    , open_(begun_.ok())
{
}

// The result is dropped, as a destructor cannot report it; after some errors SQLite has already
// rolled back, and this one merely fails.
Transaction::~Transaction()
{
    if (open_)
        (void)db_.exec("ROLLBACK");
}

SqlStatus Transaction::commit()
{
    // With no open transaction, a failed BEGIN gives its own error again, so a caller that looks
    // only at commit() still learns the cause.
    if (!open_)
        return begun_.ok() ? SqlStatus(SQLITE_MISUSE, QStringLiteral("committed twice")) : begun_;
    SqlStatus s = db_.exec("COMMIT");
    // A failed COMMIT (busy) leaves the transaction open; the destructor
    // rolls it back, so the caller can report and move on.
    if (s.ok())
        open_ = false;
    return s;
}

} // namespace sqlite
