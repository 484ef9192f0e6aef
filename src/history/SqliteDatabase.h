// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A thin layer over SQLite's C API for the history: one connection, its
// prepared statements, and transactions, each owning its handle so that no
// early return leaks one or leaves a transaction open. Values always go in
// through bound parameters; SQL text is only ever a literal of the program.
//
// Nothing here throws: every call that can fail gives an SqlStatus, with
// SQLite's result code (the caller tells a busy file from a full disk or
// damage by it) and the reason in words.
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

Q_DECLARE_LOGGING_CATEGORY(lcHistory)

namespace sqlite {

class [[nodiscard]] SqlStatus
{
public:
    SqlStatus() = default;
    SqlStatus(int code, QString reason);

    bool ok() const { return code_ == 0; }
    // SQLite's primary result code (the extended one masked), 0 when ok.
    int code() const { return code_; }
    const QString &reason() const { return reason_; }

    // Another connection holds the lock beyond the busy timeout.
    bool busy() const;
    bool full() const;
    bool readOnly() const;
    // The bytes are not an SQLite database, or a damaged one.
    bool damaged() const;

private:
    int code_ = 0;
    QString reason_;
};

class Database;

class Statement
{
public:
    Statement() = default;
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool valid() const { return stmt_ != nullptr; }

    // Parameters count from 1, as in "?1". A failed bind shows in the next
    // step(): SQLite only fails one for a wrong index, a bug of ours.
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, qint64(value)); }
    Statement &bind(int index, const QString &text);
    Statement &bindNull(int index);

    // One step: *row is set when a row is there to be read.
    SqlStatus step(bool *row);
    // Steps to the end, for statements that give no rows.
    SqlStatus run();
    // Ready to run again with new values.
    void reset();

    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;

private:
    friend class Database;
    Statement(sqlite3_stmt *stmt, sqlite3 *db)
        : stmt_(stmt)
        , db_(db)
    {
    }
    SqlStatus status(int rc) const;

    sqlite3_stmt *stmt_ = nullptr;
    sqlite3 *db_ = nullptr;
    bool bindFailed_ = false;
};

class Database
{
public:
    enum class Mode {
        ReadWrite,
        ReadOnly,
        // Read-only, and taken to change under nobody's hands: no lock,
        // no -shm. For a file on a read-only file system, where SQLite
        // cannot make the -shm that WAL mode needs.
        Immutable,
    };

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing file (or an empty one, which SQLite takes for a new
    // database); never creates one: where a file is made, and with which
    // rights, is the caller's decision. A link as the last part of the path
    // is refused.
    SqlStatus open(const QByteArray &path, Mode mode);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // Opened for writing, but SQLite found the file read-only.
    bool isReadOnly() const;

    void setBusyTimeout(int milliseconds);

    // For statements run once: pragmas, the schema, transactions.
    SqlStatus exec(const char *sql);
    SqlStatus prepare(const char *sql, Statement *out);
    // A statement kept for the connection's life, reset and ready for new
    // values; the SQL literal's address is its key. Valid until close().
    SqlStatus cached(const char *sql, Statement **out);

    // The first column of the first row of a statement without parameters.
    SqlStatus queryInt(const char *sql, qint64 *value);

    qint64 lastInsertId() const;

private:
    SqlStatus status(int rc) const;

    sqlite3 *db_ = nullptr;
    std::map<const char *, std::unique_ptr<Statement>> cache_;
};

// BEGIN IMMEDIATE on construction, so that a writer waits for the lock
// before its first write instead of failing halfway; a transaction not
// committed is rolled back when it goes out of scope.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Whether BEGIN succeeded, and why not.
    const SqlStatus &begun() const { return begun_; }
    SqlStatus commit();

private:
    Database &db_;
    SqlStatus begun_;
    bool open_ = false;
};

} // namespace sqlite
