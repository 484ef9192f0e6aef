// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateStore.h"

#include "StateFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using stateformat::StateError;

namespace {

// Reads to the end of an open descriptor; false on a read error.
bool readAll(int fd, QByteArray *out)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out->append(buffer, n);
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

StateStore &StateStore::instance()
{
    static StateStore store;
    return store;
}

void StateStore::setStorageFolder(const QString &folder)
{
    folder_ = folder;
}

bool StateStore::usesTemporaryFolder() const
{
    return folder_.isEmpty();
}

QString StateStore::storageFolder() const
{
    return usesTemporaryFolder() ? QDir::tempPath() : folder_;
}

QString StateStore::filePath(const QString &blockName) const
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QDir(storageFolder()).filePath(QLatin1Char('~') + program + QLatin1Char('_') + blockName);
}

QString StateStore::blockName(const QObject *window)
{
    return QStringLiteral("FM_%1_%2.TMP")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName());
}

QByteArray StateStore::block(const QString &blockName)
{
    if (const auto it = blocks_.constFind(blockName); it != blocks_.cend())
        return *it;
    // Marked as loaded before reading, so a refused file is reported once.
    blocks_.insert(blockName, QByteArray());
    const QByteArray bytes = readFile(filePath(blockName));
    blocks_.insert(blockName, bytes);
    return bytes;
}

void StateStore::setBlock(const QString &blockName, const QByteArray &bytes)
{
    blocks_.insert(blockName, bytes);
}

void StateStore::release(const QString &blockName)
{
    blocks_.remove(blockName);
}

QByteArray StateStore::readFile(const QString &path) const
{
    const bool shared = usesTemporaryFolder();
    // O_NONBLOCK: a FIFO at the name must not hang the start-up.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (shared)
        flags |= O_NOFOLLOW;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags);
    if (fd < 0) {
        if (shared && errno == ELOOP)
            throw StateError(QStringLiteral("%1 is a link in the shared temporary folder; not read").arg(path));
        return {};
    }
    QByteArray bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool foreign = ok && shared && st.st_uid != ::geteuid();
    if (ok && !foreign)
        ok = readAll(fd, &bytes);
    ::close(fd);
    if (foreign)
        throw StateError(QStringLiteral("%1 belongs to another user; not read").arg(path));
    return ok ? bytes : QByteArray();
}

bool StateStore::writeFile(const QString &blockName)
{
    const auto it = blocks_.constFind(blockName);
    if (it == blocks_.cend())
        return true;
    const QString path = filePath(blockName);
    if (it->isEmpty()) {
        if (usesTemporaryFolder())
            return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return true;
        return QFile::remove(info.isSymLink() ? info.symLinkTarget() : path);
    }
    if (!QDir().mkpath(storageFolder()))
        return false;
    return usesTemporaryFolder() ? writeReplacing(path, *it) : writeFollowingLinks(path, *it);
}

bool StateStore::writeFollowingLinks(const QString &path, const QByteArray &bytes) const
{
    // QSaveFile writes beside the link's target and renames over it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool StateStore::writeReplacing(const QString &path, const QByteArray &bytes) const
{
    // A fresh file of our own, renamed over the name itself: whatever sat
    // there (a link, someone else's file) is replaced, not written through,
    // or the rename fails and nothing changes.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}
