// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateFile.h"

#include "StateFilePosix.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace statefile {

QString displayPath(const QByteArray &path)
{
    return QFile::decodeName(path);
}

namespace {

using WriteResult = Result<Written>;

// What a step failed with: the system's message for errno, or our own words.
Failure failed(int error)
{
    return {QString::fromLocal8Bit(std::strerror(error))};
}

Failure failed(const QString &reason)
{
    return {reason};
}

bool isAbsolute(const QByteArray &path)
{
    return path.startsWith('/');
}

QByteArray directoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    void reset(int other = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }

private:
    int fd;
};

struct Target
{
    QByteArray path; // after following links: no link on the way
    bool exists = false;
    struct stat st = {};
};

struct Resolved
{
    bool ok = true;
    int error = 0; // the system's, when it failed
    // A link the protected-links rule forbids; `failure` says which.
    bool forbidden = false;
    WriteResult failure;
    Target target;

    Resolved &fail(int systemError)
    {
        ok = false;
        error = systemError;
        failure = failed(systemError);
        return *this;
    }
};

// fs.protected_symlinks: in a sticky, world-writable folder a link is
// followed only by its owner, or when it belongs to the folder's owner. It
// keeps another user from turning a name in /tmp into one of ours.
bool forbiddenLink(const struct stat &link, const struct stat &folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid()
           && link.st_uid != folder.st_uid;
}

void pushComponents(QByteArrayList *pending, const QByteArray &path)
{
    const QByteArrayList parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        if (!it->isEmpty() && *it != ".")
            pending->append(*it);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? '/' + name : folder + '/' + name;
}

// Follows the links on the way to the path, component by component, as the
// kernel would with its link protection on, to the file that a write would
// reach. A missing last component leads to that name; a missing folder on
// the way fails, unless `makeFolders` is set: then every missing component is
// made as a folder (mode 0700, the user's alone, as the XDG rules ask of the
// configuration folder) and looked at again, so that a link someone put there
// meanwhile meets the same rule as any other.
Resolved resolve(const QByteArray &path, bool makeFolders = false)
{
    Resolved r;
    QByteArray done = "/";
    if (!isAbsolute(path)) {
        char *cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return r.fail(errno);
        done = cwd;
        std::free(cwd);
    }
    QByteArrayList pending; // the next component last
    pushComponents(&pending, path);
    int hops = 0;
    int made = 0;
    while (!pending.isEmpty()) {
        const QByteArray component = pending.takeLast();
        if (component == "..") {
            // `done` has no link in it, so its parent is plain text.
            done = directoryOf(done);
            continue;
        }
        const QByteArray candidate = joined(done, component);
        struct stat st = {};
        if (::lstat(candidate.constData(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT && makeFolders) {
                // Made now, or by somebody else in the meantime: either way
                // the next look decides what it is.
                if (++made > 64)
                    return r.fail(ELOOP);
                if (::mkdir(candidate.constData(), 0700) != 0 && errno != EEXIST)
                    return r.fail(errno);
                pending.append(component);
                continue;
            }
            if (error == ENOENT && pending.isEmpty()) {
                r.target.path = candidate;
                return r;
            }
            return r.fail(error);
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat folder = {};
            if (::stat(done.constData(), &folder) != 0)
                return r.fail(errno);
            if (forbiddenLink(st, folder)) {
                r.ok = false;
                r.forbidden = true;
                r.failure =
                    failed(QStringLiteral("%1 is a link that another user (uid %2) made in the shared "
                                          "folder %3; not followed")
                               .arg(displayPath(candidate))
                               .arg(st.st_uid)
                               .arg(displayPath(done)));
                return r;
            }
            if (++hops > 40)
                return r.fail(ELOOP);
            std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
            const ssize_t n = ::readlink(candidate.constData(), buffer.data(), buffer.size());
            if (n < 0)
                return r.fail(errno);
            const QByteArray link(buffer.data(), n);
            if (isAbsolute(link))
                done = "/";
            pushComponents(&pending, link);
            continue;
        }
        if (!pending.isEmpty() && !S_ISDIR(st.st_mode))
            return r.fail(ENOTDIR);
        done = candidate;
        if (pending.isEmpty()) {
            r.target.path = candidate;
            r.target.exists = true;
            r.target.st = st;
        }
    }
    if (r.target.path.isEmpty()) {
        // The path named "/" or a folder by "..": it exists, and is a folder.
        r.target.path = done;
        r.target.exists = ::stat(done.constData(), &r.target.st) == 0;
    }
    return r;
}

// The own temporary folder: this user's, a real folder, open to nobody
// else. Made with mode 0700 when missing and `create` is set; otherwise a
// missing folder sets `missing`.
WriteResult claimOwnFolder(const QByteArray &folder, bool create, bool *missing)
{
    const QString name = displayPath(folder);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid()) {
            struct stat st = {};
            if (::fstat(fd.get(), &st) != 0)
                return failed(errno);
            // Why the folder is there to be checked at all: the file lands in
            // it only when there is no home.
            const QString own = QStringLiteral("the settings are kept without a home only in a folder of "
                                               "this user's own");
            if (st.st_uid != ::geteuid())
                return failed(QStringLiteral("%1 belongs to another user (uid %2); %3")
                                  .arg(name)
                                  .arg(st.st_uid)
                                  .arg(own));
            if (st.st_mode & (S_IWGRP | S_IWOTH))
                return failed(QStringLiteral("%1 can be written by other users; %2").arg(name, own));
            return {};
        }
        const int error = errno;
        if (error == ENOENT) {
            if (!create) {
                *missing = true;
                return {};
            }
            if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
                return failed(errno);
            continue;
        }
        struct stat st = {};
        if ((error == ELOOP || error == ENOTDIR) && ::lstat(folder.constData(), &st) == 0)
            return failed(QStringLiteral("%1 is %2 of uid %3, not a folder; the settings are kept without a "
                                         "home only in a folder of this user's own")
                              .arg(name, QLatin1String(S_ISLNK(st.st_mode) ? "a link" : "a file"))
                              .arg(st.st_uid));
        return failed(error);
    }
    return failed(EAGAIN);
}

// The folder for the file: made when missing, and in the temporary folder
// checked to be this user's own.
WriteResult prepareFolder(const QByteArray &path, Folder folder)
{
    if (folder == Folder::OwnTemporary) {
        bool missing = false;
        return claimOwnFolder(directoryOf(path), true, &missing);
    }
    const Resolved where = resolve(directoryOf(path), true);
    if (!where.ok)
        return where.failure;
    if (!where.target.exists || !S_ISDIR(where.target.st.st_mode))
        return failed(ENOTDIR);
    return {};
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = syscalls().write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Temporary files of writers that died before their rename: regular files
// of ours, by name and owner, that nobody holds locked. A writer at work
// keeps its lock, and every writer's lock ends with its process. A file with
// a second name (a hard link somebody made to keep it) is somebody's.
void removeLeftovers(const QByteArray &folder, const QByteArray &target)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name, target))
            continue;
        Descriptor fd(
            ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st = {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_nlink != 1)
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, name.constData(), 0);
    }
    ::closedir(dir);
}

void syncFolder(const QByteArray &folder)
{
    // The rename itself reaches the disk; without a sync of the folder a
    // power cut could undo it. Not every file system can, so no failure.
    Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

// With `onlyNew`, the rename never replaces a name that appeared meanwhile;
// the result then says the name was left alone.
WriteResult replaceAtomically(const QByteArray &path, const QByteArray &bytes, mode_t mode,
                              bool onlyNew = false)
{
    const QByteArray folder = directoryOf(path);
    removeLeftovers(folder, nameOf(path));

    QByteArray temp;
    Descriptor fd;
    int lastError = EAGAIN;
    // Another writer's clean-up may take the new file between its creation
    // and its lock; then it is made again. A file that could not be locked
    // or checked goes at once, if its name still leads to it: nobody else
    // would ever remove it while this program runs.
    for (int attempt = 0; attempt < 3 && !fd.valid(); ++attempt) {
        temp = path + TemporaryInfix + QByteArray(TemporaryUniqueLength, 'X');
        fd.reset(::mkostemp(temp.data(), O_CLOEXEC));
        if (!fd.valid())
            return failed(errno);
        struct stat mine = {};
        if (::fstat(fd.get(), &mine) != 0) {
            lastError = errno;
            ::unlink(temp.constData());
            fd.reset();
            continue;
        }
        const auto stillMine = [&] {
            struct stat named = {};
            return ::lstat(temp.constData(), &named) == 0 && mine.st_ino == named.st_ino
                   && mine.st_dev == named.st_dev;
        };
        if (syscalls().flock(fd.get(), LOCK_EX) != 0) {
            lastError = errno;
            if (stillMine())
                ::unlink(temp.constData());
            fd.reset();
        } else if (!stillMine()) {
            lastError = EAGAIN;
            fd.reset();
        }
    }
    if (!fd.valid())
        return failed(lastError);

    const auto abandon = [&](int error) {
        ::unlink(temp.constData());
        return failed(error);
    };
    if (::fchmod(fd.get(), mode) != 0)
        return abandon(errno);
    if (!writeAll(fd.get(), bytes))
        return abandon(errno);
    if (syscalls().fsync(fd.get()) != 0)
        return abandon(errno);
    // Still locked during the rename, so that no clean-up takes it first.
    if (syscalls().rename(temp.constData(), path.constData(), onlyNew ? RENAME_NOREPLACE : 0) != 0) {
        int error = errno;
        // A file system without RENAME_NOREPLACE: a hard link cannot
        // replace anything either.
        if (onlyNew && error == EINVAL) {
            error = ::link(temp.constData(), path.constData()) == 0 ? 0 : errno;
            ::unlink(temp.constData());
        }
        if (onlyNew && error == EEXIST) {
            ::unlink(temp.constData());
            return Written::LeftAlone;
        }
        if (error != 0)
            return abandon(error);
    }
    fd.reset();
    syncFolder(folder);
    return {};
}

// A FIFO whose reader has gone answers a write with EPIPE, and with SIGPIPE,
// which ends a process that has not set it aside. The signal is held back on
// this thread for the write, and one it caused is taken back, so the write
// fails like any other whatever the process does with SIGPIPE.
bool writeAllWithoutSigpipe(int fd, const QByteArray &bytes)
{
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

    const bool ok = writeAll(fd, bytes);
    const int error = errno;
    if (!ok && error == EPIPE && !pendingBefore) {
        const struct timespec now = {0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return ok;
}

WriteResult writeThrough(const QByteArray &path, const QByteArray &bytes)
{
    // No O_TRUNC: a device has nothing to truncate. Non-blocking, so that a
    // FIFO without a reader fails at once instead of hanging the program.
    // The path has no link left in it; one that appears meanwhile is not
    // followed.
    Descriptor fd(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid() || !writeAllWithoutSigpipe(fd.get(), bytes))
        return failed(errno);
    return {};
}

// A file that its owner made read-only keeps its content, even for root.
WriteResult checkWritable(const QByteArray &path, const struct stat &st)
{
    if ((st.st_mode & 0222) == 0)
        return failed(EACCES);
    if (::access(path.constData(), W_OK) != 0)
        return failed(errno);
    return {};
}

QString notReplaced(const QByteArray &path, const struct stat &st)
{
    const char *kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISLNK(st.st_mode)  ? "a link"
                                              : "not a regular file";
    return QStringLiteral("%1 is %2; not replaced").arg(displayPath(path), QLatin1String(kind));
}

ssize_t systemWrite(int fd, const void *buffer, size_t count)
{
    return ::write(fd, buffer, count);
}

int systemFsync(int fd)
{
    return ::fsync(fd);
}

int systemRename(const char *from, const char *to, unsigned int flags)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

ssize_t systemRead(int fd, void *buffer, size_t count)
{
    return ::read(fd, buffer, count);
}

int systemGetpwuid(uid_t uid, struct passwd *entry, char *buffer, size_t size, struct passwd **found)
{
    return ::getpwuid_r(uid, entry, buffer, size, found);
}

int systemFlock(int fd, int operation)
{
    return ::flock(fd, operation);
}

} // namespace

QByteArray configFolder()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (isAbsolute(xdg))
        return xdg;
    QByteArray home = qgetenv("HOME");
    if (!isAbsolute(home)) {
        // The password database knows the home of a user whose environment
        // lost it.
        std::vector<char> buffer(16384);
        struct passwd pw = {};
        struct passwd *found = nullptr;
        if (syscalls().getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found
            && found->pw_dir)
            home = QByteArray(found->pw_dir);
    }
    if (!isAbsolute(home))
        return {};
    if (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    return (home == "/" ? QByteArray() : home) + "/.config";
}

QByteArray temporaryFolder()
{
    const QByteArray tmp = qgetenv("TMPDIR");
    return isAbsolute(tmp) ? tmp : QByteArrayLiteral("/tmp");
}

QByteArray ownTemporaryFolder(const QByteArray &program)
{
    return joined(temporaryFolder(), program + '-' + QByteArray::number(::geteuid()));
}

Result<std::optional<QByteArray>> read(const QByteArray &path, Folder folder)
{
    if (folder == Folder::OwnTemporary) {
        bool missing = false;
        const WriteResult claimed = claimOwnFolder(directoryOf(path), false, &missing);
        if (!claimed.ok())
            return Failure{claimed.reason() + QStringLiteral("; not read")};
        if (missing)
            return {};
    }
    const Resolved resolved = resolve(path);
    if (resolved.forbidden)
        return Failure{resolved.failure.reason()};
    if (!resolved.ok || !resolved.target.exists)
        return {};
    // Non-blocking: a FIFO at the name must not hang the start.
    Descriptor fd(
        ::open(resolved.target.path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return {};
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const auto tooLarge = [&](qint64 size) {
        return Failure{QStringLiteral("%1 holds %2 bytes, more than a state file can; not read")
                           .arg(displayPath(path))
                           .arg(size)};
    };
    if (st.st_size > MaxBytes)
        return tooLarge(st.st_size);

    // The size was only a hint: the file may grow while it is read.
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = syscalls().read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            return std::optional<QByteArray>(std::move(bytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        bytes.append(buffer, n);
        if (bytes.size() > MaxBytes)
            return tooLarge(bytes.size());
    }
}

WriteResult write(const QByteArray &path, const QByteArray &bytes, Folder folder, Existing existing)
{
    if (const WriteResult r = prepareFolder(path, folder); !r.ok())
        return r;

    if (existing == Existing::Keep) {
        // Only the folder's links are followed: anything at the name itself,
        // a link included, is somebody's and stays.
        const Resolved where = resolve(directoryOf(path));
        if (!where.ok)
            return where.failure;
        const QByteArray name = joined(where.target.path, nameOf(path));
        struct stat st = {};
        if (::lstat(name.constData(), &st) == 0)
            return Written::LeftAlone;
        if (errno != ENOENT)
            return failed(errno);
        return replaceAtomically(name, bytes, 0600, true);
    }

    const Resolved resolved = resolve(path);
    if (!resolved.ok)
        return resolved.failure;
    const Target &target = resolved.target;
    if (!target.exists)
        return replaceAtomically(target.path, bytes, 0600);
    if (S_ISREG(target.st.st_mode)) {
        if (const WriteResult r = checkWritable(target.path, target.st); !r.ok())
            return r;
        return replaceAtomically(target.path, bytes, target.st.st_mode & 07777);
    }
    if (S_ISCHR(target.st.st_mode) || S_ISFIFO(target.st.st_mode))
        return writeThrough(target.path, bytes);
    return failed(notReplaced(target.path, target.st));
}

Result<> remove(const QByteArray &path, Folder folder)
{
    if (folder == Folder::OwnTemporary) {
        bool missing = false;
        if (const WriteResult r = claimOwnFolder(directoryOf(path), false, &missing); !r.ok() || missing)
            return Result<>(r);
    }
    const Resolved resolved = resolve(path);
    if (!resolved.ok)
        return resolved.error == ENOENT ? Result<>() : Result<>(resolved.failure);
    if (!resolved.target.exists || !S_ISREG(resolved.target.st.st_mode))
        return {};
    if (::unlink(resolved.target.path.constData()) != 0 && errno != ENOENT)
        return failed(errno);
    return {};
}

Syscalls &syscalls()
{
    static Syscalls calls{&systemWrite, &systemFsync,    &systemRename,
                          &systemRead,  &systemGetpwuid, &systemFlock};
    return calls;
}

} // namespace statefile
