// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// sqlite-probe FOLDER [OPTION...]
//
// Uses the SQLite library it was linked with as the history will: a database
// file with a Cyrillic name, made anew in FOLDER (UTF-8 in, the system's wide names
// underneath on Windows), WAL, a row with Russian text written, closed,
// opened again and read back. Each OPTION names a compile-time option the
// library must have been built with, as sqlite3_compileoption_used() spells
// it ("THREADSAFE=1", "OMIT_LOAD_EXTENSION", "DQS=0"); for some of them
// what the option does is tried as well. Prints one line and exits 0 when
// all held; otherwise the first thing that failed, and 1.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The library's own message follows where it reported an error.
int fail(const std::string &what, sqlite3 *db = nullptr)
{
    const bool error = db && sqlite3_errcode(db) != SQLITE_OK;
    std::fprintf(stderr, "sqlite-probe: %s%s%s\n", what.c_str(), error ? ": " : "",
                 error ? sqlite3_errmsg(db) : "");
    if (db)
        sqlite3_close(db);
    return 1;
}

// The first column of the first row of a query, as text; empty when it
// returned no row or failed.
std::string scalar(sqlite3 *db, const char *sql, int *rc = nullptr)
{
    sqlite3_stmt *st = nullptr;
    std::string value;
    int r = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (r == SQLITE_OK) {
        r = sqlite3_step(st);
        if (r == SQLITE_ROW) {
            const auto *text = sqlite3_column_text(st, 0);
            value = text ? reinterpret_cast<const char *>(text) : "";
            r = SQLITE_OK;
        } else if (r == SQLITE_DONE) {
            r = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    if (rc)
        *rc = r;
    return value;
}

bool wanted(int argc, char **argv, const char *option)
{
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sqlite-probe FOLDER [OPTION...]\n");
        return 2;
    }
    // The header it was built with and the library it runs with must be of
    // one version: a stale DLL beside the program would otherwise pass.
    if (std::strcmp(sqlite3_libversion(), SQLITE_VERSION) != 0
        || sqlite3_libversion_number() != SQLITE_VERSION_NUMBER)
        return fail(std::string("the library is ") + sqlite3_libversion() + ", the header " + SQLITE_VERSION);
    for (int i = 2; i < argc; ++i) {
        if (!sqlite3_compileoption_used(argv[i]))
            return fail(std::string("built without ") + argv[i]);
    }
    if (wanted(argc, argv, "THREADSAFE=1") && sqlite3_threadsafe() != 1)
        return fail("sqlite3_threadsafe() is not 1");

    const std::string path = std::string(argv[1]) + "/история.sqlite";
    const std::string text = "Цифролов: 123 + 456 = 579";
    // Made anew on each run: a table left by an earlier one would fail it.
    for (const char *suffix : {"", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail("cannot create " + path, db);
    int rc = SQLITE_OK;
    const std::string mode = scalar(db, "PRAGMA journal_mode = WAL", &rc);
    if (rc != SQLITE_OK || mode != "wal")
        return fail("journal_mode = WAL gave \"" + mode + "\"", db);
    if (sqlite3_exec(db, "CREATE TABLE answers (id INTEGER PRIMARY KEY, problem TEXT NOT NULL)", nullptr,
                     nullptr, nullptr)
        != SQLITE_OK)
        return fail("CREATE TABLE", db);
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO answers (problem) VALUES (?1)", -1, &insert, nullptr)
        != SQLITE_OK)
        return fail("INSERT's prepare", db);
    sqlite3_bind_text(insert, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(insert);
    sqlite3_finalize(insert);
    if (rc != SQLITE_DONE)
        return fail("INSERT", db);
    if (wanted(argc, argv, "DQS=0")) {
        // A double-quoted word is a column's name only: no such column.
        scalar(db, "SELECT \"no such column\" FROM answers", &rc);
        if (rc == SQLITE_OK)
            return fail("a double-quoted string was taken as a string", db);
    }
    if (wanted(argc, argv, "OMIT_LOAD_EXTENSION")) {
        scalar(db, "SELECT load_extension('probe')", &rc);
        if (rc == SQLITE_OK || std::strstr(sqlite3_errmsg(db), "no such function") == nullptr)
            return fail("load_extension() is there", db);
    }
    if (sqlite3_close(db) != SQLITE_OK)
        return fail("close", db);

    db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return fail("cannot open " + path + " again", db);
    const std::string back = scalar(db, "SELECT problem FROM answers WHERE id = 1", &rc);
    if (rc != SQLITE_OK || back != text)
        return fail("read back \"" + back + "\" instead of \"" + text + "\"", db);
    const std::string journal = scalar(db, "PRAGMA journal_mode", &rc);
    if (journal != "wal")
        return fail("the file is not in WAL mode once reopened: \"" + journal + "\"", db);
    // The WAL default applies to a connection that finds the file in WAL.
    if (wanted(argc, argv, "DEFAULT_WAL_SYNCHRONOUS=1")) {
        const std::string sync = scalar(db, "PRAGMA synchronous", &rc);
        if (sync != "1")
            return fail("synchronous in WAL is \"" + sync + "\", not NORMAL (1)", db);
    }
    sqlite3_close(db);

    std::printf("sqlite-probe: SQLite %s, a WAL database written, reopened and read back",
                sqlite3_libversion());
    for (int i = 2; i < argc; ++i)
        std::printf(", %s", argv[i]);
    std::printf("\n");
    return 0;
}
