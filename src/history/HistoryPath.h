// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The history file on disk, the part that differs by system: where it lives,
// making its folder, and setting a damaged file aside. SQLite does the rest.
//
// The rules are the state file's where they apply (StateFile.h):
// - The file is $XDG_DATA_HOME/tsifrolov/history.sqlite when XDG_DATA_HOME
//   is absolute, else ~/.local/share/tsifrolov/history.sqlite, with the home
//   from $HOME or else the password database. Without any home it goes to
//   this user's own folder in the temporary folder, $TMPDIR/tsifrolov-<uid>,
//   used only when it is a real folder of this user's, open to nobody else.
//   On Windows: %LOCALAPPDATA%\tsifrolov\history.sqlite.
// - Links on the way are followed one by one, except a link that another
//   user made in a sticky folder open to all (such as /tmp): the history is
//   then not kept at all, rather than kept where someone else chose.
// - Only a regular file (or nothing) at the name is used: SQLite writes
//   pages at offsets, which a device or a FIFO cannot take.
// - New folders are made with mode 0700, the file with 0600; SQLite gives
//   its -wal and -shm files the mode of the database file. A new file's
//   temporary name is "<name>.new-XXXXXX" beside it.
// Paths are the system's bytes (UTF-8 on Windows), as in the state file.
#pragma once

#include "Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

template <typename T = void>
using HistoryResult = Result<T>;
using HistoryFailure = Failure;

namespace historypath {

inline constexpr const char *FileName = "history.sqlite";

struct Location
{
    QByteArray path;
    // No home: the folder is this user's own in the shared temporary folder.
    bool ownTemporaryFolder = false;
};

// Where the user's history file is, by the rules above; fails only when
// there is no folder for it at all.
HistoryResult<Location> userFile();

struct Prepared
{
    QByteArray path; // no link left in it
    bool exists = false; // a regular file is there
};

// Makes the folder as needed and follows the links at the path under the
// rule above. Fails when something else than a regular file is at the name,
// or a link or folder is not to be used.
HistoryResult<Prepared> prepare(const Location &where);

// A new history is made whole under a name of its own and only then put at
// the file's name, so that no other copy of the program ever opens it half
// made (SQLite would take an empty file beside a -wal for a new database
// and delete the other copy's -wal).
// An empty file of mode 0600 beside the path, with a name nobody else has.
HistoryResult<QByteArray> makeTemporary(const QByteArray &path);
// Moves the temporary file to the path unless something got there first;
// then (false) the temporary file is removed and the other one is used.
HistoryResult<bool> install(const QByteArray &temporary, const QByteArray &path);
void removeTemporary(const QByteArray &temporary);

// Moves the file (and its -wal and -shm beside it) to a name beside it that
// is not taken, "<name>.damaged-YYYYMMDD-HHMMSS" with "-2", "-3"... where
// needed; never over an existing file. The new name of the file comes back.
HistoryResult<QByteArray> setAside(const QByteArray &path, const QDateTime &now);

// Whether the file starts as an SQLite database does, or is empty (a new
// one); true when it cannot be read, for SQLite to say why. A file that is
// not one is set aside before SQLite sees it, as SQLite would take a -wal
// beside it for its own and reset it.
bool looksLikeSqlite(const QByteArray &path);

// For log lines and the user's eyes.
QString displayPath(const QByteArray &path);

} // namespace historypath
