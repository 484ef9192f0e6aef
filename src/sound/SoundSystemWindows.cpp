// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows has no sound server to stream to: SDL2 plays on WASAPI directly.
// The libraries are the DLLs beside the program, under the names their
// builds give them.

#include "AudioDevices.h"
#include "SoundSystem.h"

#include <QDir>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace soundsystem {

LibraryName decoderLibrary()
{
    return {QStringLiteral("libmpg123-0"), -1};
}

LibraryName deviceLibrary()
{
    return {QStringLiteral("SDL2"), -1};
}

std::shared_ptr<AudioOutput> serverStream()
{
    return nullptr;
}

namespace {

// Windows' own text for the error, as Qt gives it.
Failure failed(const QString &path, DWORD code)
{
    return clipFailure(path, qt_error_string(int(code)));
}

// What stands at the name instead of a file, for the message.
QString kindOf(DWORD fileType)
{
    if (fileType == FILE_TYPE_PIPE)
        return QStringLiteral("a named pipe, not a sound file");
    if (fileType == FILE_TYPE_CHAR)
        return QStringLiteral("a device, not a sound file");
    return QStringLiteral("not a regular file");
}

} // namespace

Result<int> openClipFile(const QString &path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return clipMissing();
        return failed(path, code);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return clipFailure(path, QStringLiteral("a folder, not a sound file"));
    // Shared for every use: another program may read, replace or delete the
    // clip while it is decoded, as it may any file the program only reads.
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return clipMissing();
        return failed(path, code);
    }
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(file);
        return clipFailure(path, kindOf(type));
    }
    // The decoder reads through the C run-time's descriptors; the descriptor
    // owns the handle from here on.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return clipFailure(path, QStringLiteral("no descriptor for the file"));
    }
    return descriptor;
}

void closeClipFile(int descriptor)
{
    _close(descriptor);
}

} // namespace soundsystem
