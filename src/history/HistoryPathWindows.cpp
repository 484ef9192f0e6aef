// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The history file on Windows: %LOCALAPPDATA%\tsifrolov\history.sqlite, the
// per-machine data folder (a database does not belong in the roaming
// profile, which is copied at every logon). Folders of the user's profile
// are the user's alone by their inherited rights, so no mode is set. A
// reparse point at the name (a link or junction) or anything but a file is
// not used. Paths come as UTF-8 bytes and go to the wide-character calls.

#include "HistoryPath.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstring>

namespace historypath {

QString displayPath(const QByteArray &path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path));
}

namespace {

std::wstring wide(const QByteArray &path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path)).toStdWString();
}

HistoryFailure failure(const QByteArray &path)
{
    // Qt's words for the system's last error: Windows' own text for it.
    return HistoryFailure{displayPath(path) + QStringLiteral(": ") + qt_error_string()};
}

bool exists(const QByteArray &path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING fails on an existing name.
bool moveNoReplace(const QByteArray &from, const QByteArray &to)
{
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace

HistoryResult<Location> userFile()
{
    wchar_t *path = nullptr;
    QByteArray folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path)).toUtf8();
    CoTaskMemFree(path);
    if (folder.isEmpty())
        return HistoryFailure{QStringLiteral("Windows names no local application data folder")};
    return Location{folder + "/tsifrolov/" + FileName, false};
}

HistoryResult<Prepared> prepare(const Location &where)
{
    const QString folder = QFileInfo(QString::fromUtf8(where.path)).absolutePath();
    if (!QDir().mkpath(folder))
        return HistoryFailure{
            QStringLiteral("the folder %1 could not be made").arg(QDir::toNativeSeparators(folder))};
    const DWORD attributes = GetFileAttributesW(wide(where.path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Prepared{where.path, false};
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return HistoryFailure{QStringLiteral("%1 is not a regular file; not used for the history")
                                  .arg(displayPath(where.path))};
    return Prepared{where.path, true};
}

HistoryResult<QByteArray> makeTemporary(const QByteArray &path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            path + ".new-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(6, '0');
        // CREATE_NEW never opens a file that is there already.
        HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return name;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return failure(name);
    }
    return HistoryFailure{QStringLiteral("no free name beside %1").arg(displayPath(path))};
}

HistoryResult<bool> install(const QByteArray &temporary, const QByteArray &path)
{
    if (moveNoReplace(temporary, path))
        return true;
    const DWORD error = GetLastError();
    const HistoryFailure why = failure(path);
    DeleteFileW(wide(temporary).c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    return why;
}

void removeTemporary(const QByteArray &temporary)
{
    DeleteFileW(wide(temporary).c_str());
    DeleteFileW(wide(temporary + "-wal").c_str());
    DeleteFileW(wide(temporary + "-shm").c_str());
}

bool looksLikeSqlite(const QByteArray &path)
{
    HANDLE h =
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    char start[16];
    DWORD n = 0;
    const bool read = ReadFile(h, start, sizeof start, &n, nullptr);
    CloseHandle(h);
    if (!read)
        return true;
    return n == 0 || (n == 16 && std::memcmp(start, "SQLite format 3", 16) == 0);
}

HistoryResult<QByteArray> setAside(const QByteArray &path, const QDateTime &now)
{
    const QByteArray stem = path + ".damaged-" + now.toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    QByteArray name;
    for (int n = 1; n <= 1000 && name.isEmpty(); ++n) {
        const QByteArray candidate = n == 1 ? stem : stem + '-' + QByteArray::number(n);
        if (exists(candidate + "-wal"))
            continue;
        if (moveNoReplace(path, candidate)) {
            name = candidate;
        } else {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
                return failure(path);
        }
    }
    if (name.isEmpty())
        return HistoryFailure{QStringLiteral("no free name beside %1").arg(displayPath(path))};
    // A -wal left beside a new file would be replayed into it.
    if (exists(path + "-wal") && !moveNoReplace(path + "-wal", name + "-wal"))
        return failure(path + "-wal");
    if (exists(path + "-shm") && !moveNoReplace(path + "-shm", name + "-shm"))
        DeleteFileW(wide(path + "-shm").c_str());
    return name;
}

} // namespace historypath
