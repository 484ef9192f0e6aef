// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The state file on Windows, with the same promises as on POSIX systems:
// the roaming application-data folder; a read with a size limit; a write
// that leaves the complete new state or the old file byte for byte, flushed
// to the disk before it counts; a read-only file left alone; every failure
// said in words. Paths come as UTF-8 bytes and go to the wide-character
// calls, so any name the system allows works.
//
// The temporary file beside the target is opened without sharing, which
// stands in for the POSIX lock: a later write can delete a killed writer's
// leftover, and cannot delete a live writer's.

#include "StateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace statefile {
namespace {

std::wstring wide(const QByteArray &path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path)).toStdWString();
}

QByteArray utf8(const wchar_t *path)
{
    return QDir::fromNativeSeparators(QString::fromWCharArray(path)).toUtf8();
}

Failure failure(const QString &what)
{
    // Qt's words for the system's last error: Windows' own text for it.
    return Failure{what + QStringLiteral(": ") + qt_error_string()};
}

class Handle
{
public:
    explicit Handle(HANDLE h)
        : h_(h)
    {
    }
    ~Handle()
    {
        if (valid())
            CloseHandle(h_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close()
    {
        const bool ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates the folders leading to the file, one by one.
Result<> makeFolders(const QByteArray &path)
{
    const QString folder = QFileInfo(QString::fromUtf8(path)).absolutePath();
    if (QDir().mkpath(folder))
        return {};
    return Failure{QStringLiteral("the folder %1 could not be made").arg(QDir::toNativeSeparators(folder))};
}

// Leftovers of writers that were killed: files beside the target with the
// temporary name no person would choose, that nobody holds open. The folder
// is the user's own, and so are the files with that name in it; a link or a
// folder there is not.
void removeLeftovers(const std::wstring &target)
{
    WIN32_FIND_DATAW found;
    const std::wstring pattern = target + QString::fromLatin1(TemporaryInfix).toStdWString() + L"*";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    const std::size_t slash = target.find_last_of(L'\\');
    const std::wstring folder = target.substr(0, slash + 1);
    const QByteArray targetName = utf8(target.substr(slash + 1).c_str());
    do {
        // The pattern's "*" also matches short 8.3 names: the exact name decides.
        const bool ours = isTemporaryName(utf8(found.cFileName), targetName);
        if (ours && !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            DeleteFileW((folder + found.cFileName).c_str()); // fails while its writer lives
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

QByteArray configFolder()
{
    wchar_t *path = nullptr;
    QByteArray folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = utf8(path);
    CoTaskMemFree(path);
    return folder;
}

QByteArray temporaryFolder()
{
    wchar_t path[MAX_PATH + 1];
    const DWORD size = GetTempPathW(MAX_PATH + 1, path);
    if (size == 0 || size > MAX_PATH)
        return {};
    QByteArray folder = utf8(path);
    while (folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

// The temporary folder is already the user's own on Windows.
QByteArray ownTemporaryFolder(const QByteArray &program)
{
    return temporaryFolder() + '/' + program;
}

Result<std::optional<QByteArray>> read(const QByteArray &path, Folder)
{
    Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::optional<QByteArray>();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::optional<QByteArray>();
    const qint64 size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > MaxBytes)
        return Failure{QStringLiteral("%1 bytes, more than the %2 a state can have").arg(size).arg(MaxBytes)};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, DWORD(bytes.size() - done), &got, nullptr))
            return failure(QStringLiteral("reading it failed"));
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return std::optional<QByteArray>(bytes);
}

Result<Written> write(const QByteArray &path, const QByteArray &bytes, Folder, Existing existing)
{
    const std::wstring target = wide(path);
    if (existing == Existing::Keep && exists(target))
        return Written::LeftAlone;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return Failure{QStringLiteral("the file is read-only")};
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failure{QStringLiteral("a folder is at its name")};
    if (const Result<> made = makeFolders(path); !made.ok())
        return Failure{made.reason()};
    removeLeftovers(target);

    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::wstring temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target + QString::fromLatin1(TemporaryInfix).toStdWString();
        for (int i = 0; i < TemporaryUniqueLength; ++i)
            temporary += wchar_t(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
        // No sharing while it is written: that is what tells a live writer.
        h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    Handle file(h);
    if (!file.valid())
        return failure(QStringLiteral("no temporary file could be made beside it"));
    const auto fail = [&](const QString &what) {
        const Failure f = failure(what);
        file.close();
        DeleteFileW(temporary.c_str());
        return f;
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(file.get(), bytes.constData() + done, DWORD(bytes.size() - done), &put, nullptr))
            return Result<Written>(fail(QStringLiteral("writing failed")));
        done += put;
    }
    if (!FlushFileBuffers(file.get()))
        return Result<Written>(fail(QStringLiteral("flushing to the disk failed")));
    if (!file.close()) {
        const Failure f = failure(QStringLiteral("closing failed"));
        DeleteFileW(temporary.c_str());
        return f;
    }

    // Keep: a file that appeared meanwhile stays, and ours goes.
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
        const DWORD code = GetLastError();
        const Failure f = failure(QStringLiteral("it could not be replaced"));
        DeleteFileW(temporary.c_str());
        if (existing == Existing::Keep && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS))
            return Written::LeftAlone;
        return f;
    }
    return Written::Done;
}

Result<> remove(const QByteArray &path, Folder)
{
    const std::wstring target = wide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    if (DeleteFileW(target.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return {};
    return failure(QStringLiteral("it could not be deleted"));
}

QString displayPath(const QByteArray &path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path));
}

} // namespace statefile
