// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateFile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace statefile {

namespace {

// What a step failed with: the system's message for errno, or our own words.
WriteResult failed(int error)
{
    return {false, QString::fromLocal8Bit(std::strerror(error))};
}

WriteResult failed(const QString &reason)
{
    return {false, reason};
}

// An empty path counts as not absolute, so callers can pass an unset environment variable straight
// in and get the fallback.
bool isAbsolute(const QByteArray &path)
{
    return path.startsWith('/');
}

// Text before the last slash: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". Both
// "/" and "." give themselves back, which is where makeFolders stops climbing.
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

// Owns one file descriptor and closes it on every way out of a scope, which also ends a flock
// taken through it. It can't be copied, because two owners would close the same number twice, and
// by then that number might belong to another file.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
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

// Like `mkdir -p`, for the folder that holds the file. New folders are the
// user's alone, as the XDG rules ask of the configuration folder.
WriteResult makeFolders(const QByteArray &folder)
{
    struct stat st = {};
    // stat follows links, so a link to a folder passes as a folder.
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? WriteResult{} : failed(ENOTDIR);
    if (errno != ENOENT)
        return failed(errno);
    const QByteArray parent = directoryOf(folder);
    if (parent != folder) {
        // Parents come first, since mkdir creates only the last part of a path. For "/a/b/c" with
        // only "/a" present, the calls go down to "/a", then make "/a/b" and "/a/b/c".
        if (const WriteResult r = makeFolders(parent); !r.ok)
            return r;
    }
    // EEXIST is no failure: another process may have made the folder since the stat. A trailing
    // slash leads here too, as "/a/b/" has the parent "/a/b", which the recursion has just made.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return failed(errno);
    return {};
}

// Where a write ends up once links are followed. The st member is filled in only when exists is
// true.
struct Target
{
    QByteArray path; // after following links
    bool exists = false;
    struct stat st = {};
};

// Follows links at the name to the file that a write would reach. A link
// whose target does not exist (yet) leads to that target.
bool resolve(const QByteArray &path, Target *target, int *error)
{
    QByteArray current = path;
    // The limit on hops ends a circle of links, which would otherwise loop forever, with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st = {};
        if (::lstat(current.constData(), &st) != 0) {
            if (errno != ENOENT) {
                *error = errno;
                return false;
            }
            target->path = current;
            target->exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target->path = current;
            target->exists = true;
            target->st = st;
            return true;
        }
        // Some file systems, such as /proc, report a link's size as 0, hence the fallback of 255.
        // readlink adds no terminating zero, so the text is built from the returned length.
        std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.constData(), buffer.data(), buffer.size());
        if (n < 0) {
            *error = errno;
            return false;
        }
        const QByteArray link(buffer.data(), n);
        // A relative link counts from the folder that holds the link, not from the working
        // directory: "../b/s" found at "/a/s" becomes "/a/../b/s".
        current = isAbsolute(link) ? link : directoryOf(current) + '/' + link;
    }
    *error = ELOOP;
    return false;
}

// Writes all bytes or returns false with errno set, which the callers turn into the reason. One
// write may take only part: of 100 bytes it may take 60, and the next round offers the remaining
// 40.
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
        // A write of nothing sets no errno and would repeat endlessly, so it is reported as a full
        // disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool isTemporaryName(const QByteArray &entry, const QByteArray &base)
{
    // The 7 is the dot plus the six characters that mkostemp puts in place of "XXXXXX". For the
    // base "state", "state.aB3xY9" matches with 5 + 7 = 12 characters, while "state.backup1" with
    // 13 does not.
    if (entry.size() != base.size() + 7 || !entry.startsWith(base) || entry[base.size()] != '.')
        return false;
    for (qsizetype i = base.size() + 1; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Temporary files of writers that died before their rename: regular files
// of ours that nobody holds locked. A writer at work keeps its lock, and
// every writer's lock ends with its process.
void removeLeftovers(const QByteArray &folder, const QByteArray &base)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name, base))
            continue;
        // O_NOFOLLOW refuses a link that merely has a matching name, and O_NONBLOCK keeps a FIFO
        // from stalling the loop before fstat can rule it out.
        Descriptor fd(::openat(dirFd, name.constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st = {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        // LOCK_NB makes a file in use fail at once instead of waiting for its writer. The lock
        // lasts until fd closes at the end of this round, so it still holds during the unlink.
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

// Writes a temporary file beside the target and renames it over the name, so a reader finds the
// old content or the new, not a half-written mixture. A failure before the rename leaves the old
// file as it was.
WriteResult replaceAtomically(const QByteArray &path, const QByteArray &bytes, mode_t mode)
{
    const QByteArray folder = directoryOf(path);
    removeLeftovers(folder, nameOf(path));

    QByteArray temp;
    Descriptor fd;
    // Another writer's clean-up may take the new file between its creation
    // and its lock; then it is made again.
    for (int attempt = 0; attempt < 3 && !fd.valid(); ++attempt) {
        // The temporary file sits in the target's own folder because rename can't cross file
        // systems. mkostemp overwrites the X's in place, so temp then holds the real name.
        temp = path + ".XXXXXX";
        fd.reset(::mkostemp(temp.data(), O_CLOEXEC));
        if (!fd.valid())
            return failed(errno);
        // Once the lock is held, the open file is compared with whatever now bears its name. If a
        // clean-up unlinked it, lstat fails; if the name went to another file, the inode or device
        // differs. Either way the next round makes a new one.
        struct stat mine = {};
        struct stat named = {};
        if (::flock(fd.get(), LOCK_EX) != 0 || ::fstat(fd.get(), &mine) != 0
            || ::lstat(temp.constData(), &named) != 0 || mine.st_ino != named.st_ino
            || mine.st_dev != named.st_dev)
            fd.reset();
    }
    if (!fd.valid())
        return failed(EAGAIN);

    // Callers pass errno as the argument, so it is read before the unlink here can change it.
    const auto abandon = [&](int error) {
        ::unlink(temp.constData());
        return failed(error);
    };
    // mkostemp creates the file with mode 0600. fchmod sets the wanted bits exactly, without the
    // umask taking a part.
    if (::fchmod(fd.get(), mode) != 0)
        return abandon(errno);
    if (!writeAll(fd.get(), bytes))
        return abandon(errno);
    // The content must reach the disk before the rename; in the other order a power cut could
    // leave the new name on an empty or partial file.
    if (syscalls().fsync(fd.get()) != 0)
        return abandon(errno);
    // Still locked during the rename, so that no clean-up takes it first.
    if (syscalls().rename(temp.constData(), path.constData()) != 0)
        return abandon(errno);
    fd.reset();
    syncFolder(folder);
    return {};
}

WriteResult writeThrough(const QByteArray &path, const QByteArray &bytes)
{
    // No O_TRUNC: a device has nothing to truncate. Non-blocking, so that a
    // FIFO without a reader fails at once instead of hanging the program.
    Descriptor fd(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() || !writeAll(fd.get(), bytes))
        return failed(errno);
    return {};
}

// A file that its owner made read-only keeps its content, even for root.
WriteResult checkWritable(const QByteArray &path, const struct stat &st)
{
    // The rename needs write permission only on the folder, so without these checks a read-only
    // file would be replaced all the same. Mode 0444 has none of the 0222 bits and is refused;
    // 0644 keeps 0200 and goes on to access.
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

int systemRename(const char *from, const char *to)
{
    return ::rename(from, to);
}

} // namespace

// Returns an absolute path, or an empty one when no home can be found. XDG_CONFIG_HOME counts only
// if absolute.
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
        struct passwd pw {};
        struct passwd *found = nullptr;
        // found stays null when the user has no entry, even though the call returns 0. The name
        // points into buffer, so it is copied before buffer goes.
        if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found
            && found->pw_dir)
            home = QByteArray(found->pw_dir);
    }
    if (!isAbsolute(home))
        return {};
    if (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    // A home of "/" is dropped to avoid "//.config"; "/home/u/" has lost its slash above and gives
    // "/home/u/.config".
    return (home == "/" ? QByteArray() : home) + "/.config";
}

QByteArray temporaryFolder()
{
    const QByteArray tmp = qgetenv("TMPDIR");
    return isAbsolute(tmp) ? tmp : QByteArrayLiteral("/tmp");
}

// For messages only: the system calls here take the path's raw bytes.
QString displayPath(const QByteArray &path)
{
    return QFile::decodeName(path);
}

ReadResult read(const QByteArray &path, Folder folder)
{
    const bool shared = folder == Folder::Shared;
    // Non-blocking: a FIFO at the name must not hang the start.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // In the shared folder anyone may place a link at the name. O_NOFOLLOW makes the open fail
    // with ELOOP, which becomes Refused below.
    if (shared)
        flags |= O_NOFOLLOW;
    Descriptor fd(::open(path.constData(), flags));
    if (!fd.valid()) {
        if (shared && errno == ELOOP)
            return {ReadResult::Refused, {},
                    QStringLiteral("%1 is a link in the shared temporary folder; not read").arg(displayPath(path))};
        return {};
    }
    struct stat st = {};
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read even if the name changes meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    if (shared && st.st_uid != ::geteuid())
        return {ReadResult::Refused, {},
                QStringLiteral("%1 belongs to another user; not read").arg(displayPath(path))};
    const auto tooLarge = [&](qint64 size) {
        return ReadResult{ReadResult::Refused, {},
                          QStringLiteral("%1 holds %2 bytes, more than a state file can; not read")
                              .arg(displayPath(path))
                              .arg(size)};
    };
    if (st.st_size > MaxBytes)
        return tooLarge(st.st_size);

    // The size was only a hint: the file may grow while it is read.
    ReadResult result{ReadResult::Read, {}, {}};
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            return result;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        result.bytes.append(buffer, n);
        // Exactly MaxBytes is still accepted. A growing file is given up at most one buffer past
        // the limit, so memory use stays bounded.
        if (result.bytes.size() > MaxBytes)
            return tooLarge(result.bytes.size());
    }
}

WriteResult write(const QByteArray &path, const QByteArray &bytes, Folder folder)
{
    if (const WriteResult r = makeFolders(directoryOf(path)); !r.ok)
        return r;

    if (folder == Folder::Shared) {
        struct stat st = {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT)
                return failed(errno);
            return replaceAtomically(path, bytes, 0600);
        }
        // The rename replaces the link itself and leaves the file it points to untouched.
        if (S_ISLNK(st.st_mode))
            return replaceAtomically(path, bytes, 0600);
        if (!S_ISREG(st.st_mode))
            return failed(notReplaced(path, st));
        if (st.st_uid != ::geteuid())
            return failed(QStringLiteral("%1 belongs to another user; not replaced").arg(displayPath(path)));
        if (const WriteResult r = checkWritable(path, st); !r.ok)
            return r;
        return replaceAtomically(path, bytes, st.st_mode & 07777);
    }

    Target target;
    int error = 0;
    if (!resolve(path, &target, &error))
        return failed(error);
    if (!target.exists)
        return replaceAtomically(target.path, bytes, 0600);
    if (S_ISREG(target.st.st_mode)) {
        if (const WriteResult r = checkWritable(target.path, target.st); !r.ok)
            return r;
        // The resolved path is replaced, not the link, so a user's link to a file kept elsewhere
        // survives. The file keeps its permission bits.
        return replaceAtomically(target.path, bytes, target.st.st_mode & 07777);
    }
    // Devices and FIFOs are written into, since a rename would put a regular file in their place.
    if (S_ISCHR(target.st.st_mode) || S_ISFIFO(target.st.st_mode))
        return writeThrough(target.path, bytes);
    return failed(notReplaced(target.path, target.st));
}

// A file that is already gone counts as success. In the shared folder a link is removed itself;
// elsewhere links are followed and the file at their end goes, while anything but a regular file
// is left alone without an error.
WriteResult remove(const QByteArray &path, Folder folder)
{
    QByteArray victim = path;
    struct stat st = {};
    if (folder == Folder::Shared) {
        if (::lstat(path.constData(), &st) != 0)
            return errno == ENOENT ? WriteResult{} : failed(errno);
        if (!S_ISLNK(st.st_mode) && !(S_ISREG(st.st_mode) && st.st_uid == ::geteuid()))
            return failed(notReplaced(path, st));
    } else {
        Target target;
        int error = 0;
        if (!resolve(path, &target, &error))
            return failed(error);
        if (!target.exists || !S_ISREG(target.st.st_mode))
            return {};
        victim = target.path;
    }
    if (::unlink(victim.constData()) != 0 && errno != ENOENT)
        return failed(errno);
    return {};
}

// One table for the whole process, handed out by reference: an entry changed here affects each
// later writeAll and replaceAtomically. The folder's sync and the reads call the system directly.
Syscalls &syscalls()
{
    static Syscalls calls{&systemWrite, &systemFsync, &systemRename};
    return calls;
}

} // namespace statefile
