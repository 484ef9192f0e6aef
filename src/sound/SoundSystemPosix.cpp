// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioDevices.h"
#include "SoundSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace soundsystem {

LibraryName decoderLibrary()
{
    return {QStringLiteral("mpg123"), 0};
}

LibraryName deviceLibrary()
{
    return {QStringLiteral("SDL2-2.0"), 0};
}

std::shared_ptr<AudioOutput> serverStream()
{
    return pulseAudioStream();
}

namespace {

// What stands at the name instead of a file, for the message.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder, not a sound file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO), not a sound file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device, not a sound file");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket, not a sound file");
    return QStringLiteral("not a regular file");
}

Failure failed(const QString &path, int error)
{
    return clipFailure(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

// Only a name with nothing at it is missing; anything else that is no
// regular file is named. The type is checked before the open, so that a
// named pipe never holds up the start waiting for a writer, and again on
// the descriptor, in case the name was replaced in between.
Result<int> openClipFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0) {
        const int error = errno;
        struct stat link = {};
        if (::lstat(name.constData(), &link) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return clipMissing();
            return failed(path, errno);
        }
        if (error == ENOENT)
            return clipFailure(path, QStringLiteral("a link to %1, which does not exist")
                                         .arg(QDir::toNativeSeparators(QFileInfo(path).symLinkTarget())));
        if (error == ELOOP)
            return clipFailure(path, QStringLiteral("its links lead round in a loop"));
        return failed(path, error);
    }
    if (!S_ISREG(st.st_mode))
        return clipFailure(path, kindOf(st.st_mode));
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(path, errno);
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return clipFailure(path, kindOf(st.st_mode));
    }
    return fd;
}

void closeClipFile(int descriptor)
{
    ::close(descriptor);
}

} // namespace soundsystem
