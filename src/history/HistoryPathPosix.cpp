// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryPath.h"

#include "StateFile.h"
#include "StateFilePosix.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace historypath {

// Chooses the history file's path on POSIX systems, gets its folder ready and moves files there
// without replacing others. A location from userFile goes to prepare, which makes the folder and
// then walks the path link by link, so the path it hands back has no link left in it. A new
// database is made under the name from makeTemporary and put in place by install, while setAside
// takes an existing file out of the way. System errors come back as HistoryResult failures that
// carry the system's own words for them. No state is kept here between calls; everything is read
// afresh from the environment and the file system.
QString displayPath(const QByteArray &path)
{
    return QFile::decodeName(path);
}

namespace {

HistoryFailure failed(int error)
{
    return {QString::fromLocal8Bit(std::strerror(error))};
}

// The error is passed in by value, so callers read errno before the string work here can change
// it.
HistoryFailure failed(const QByteArray &path, int error)
{
    return {displayPath(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))};
}

bool isAbsolute(const QByteArray &path)
{
    return path.startsWith('/');
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". The root is its own parent, which
// is what ends the recursion in makeFolders.
QByteArray directoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The root already ends in a slash, so without its own case "/" and "a" would give "//a".
QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? '/' + name : folder + '/' + name;
}

// Owns one file descriptor and closes it on every way out of a scope. Copying is deleted because
// two owners would close the same number twice, and by then it could belong to another open file.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Gives an absolute home without trailing slashes, so "/home/u//" becomes "/home/u". An empty
// result means no usable home, and a home of "/" counts as none; userFile then turns to the
// temporary folder.
QByteArray homeFolder()
{
    QByteArray home = qgetenv("HOME");
    if (!isAbsolute(home)) {
        // The password database knows the home of a user whose environment
        // lost it. Through the state file's seam, which tests replace.
        std::vector<char> buffer(16384);
        struct passwd pw = {};
        struct passwd *found = nullptr;
        // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
        // tested. The pw_dir text lies in buffer and is copied into home before buffer goes.
        if (statefile::syscalls().getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0
            && found && found->pw_dir)
            home = QByteArray(found->pw_dir);
    }
    if (!isAbsolute(home))
        return {};
    while (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    return home == "/" ? QByteArray() : home;
}

// Like `mkdir -p`; new folders are the user's alone.
HistoryResult<> makeFolders(const QByteArray &folder)
{
    struct stat st = {};
    // stat follows links, so a link that leads to a folder is accepted as that folder.
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? HistoryResult<>() : HistoryResult<>(failed(folder, ENOTDIR));
    if (errno != ENOENT)
        return failed(folder, errno);
    const QByteArray parent = directoryOf(folder);
    if (parent != folder) {
        // Parents come first: with only "/a" there, a call for "/a/b/c" goes up to "/a", then
        // makes "/a/b" and last "/a/b/c".
        if (HistoryResult<> r = makeFolders(parent); !r.ok())
            return r;
    }
    // EEXIST is no failure, as another process may have made the folder since the stat above.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return failed(folder, errno);
    return {};
}

// The own temporary folder: made with mode 0700 when missing; used only
// when it is a real folder of this user's that nobody else may write in.
HistoryResult<> claimOwnFolder(const QByteArray &folder)
{
    const QString name = displayPath(folder);
    const QString own =
        QStringLiteral("without a home the history is kept only in a folder of this user's own");
    // A missing folder is made and then opened in the next round, so a folder made just now passes
    // the same checks as one found there. If it is missing each time, the loop runs out and EAGAIN
    // is reported.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The checks below use fstat on this descriptor, so owner and mode belong to the very
        // folder that was opened, even if the name is changed meanwhile.
        Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid()) {
            struct stat st = {};
            if (::fstat(fd.get(), &st) != 0)
                return failed(folder, errno);
            if (st.st_uid != ::geteuid())
                return HistoryFailure{QStringLiteral("%1 belongs to another user (uid %2); %3")
                                          .arg(name)
                                          .arg(st.st_uid)
                                          .arg(own)};
            // Only the write bits for group and others count: 0755 passes, 0775 does not.
            if (st.st_mode & (S_IWGRP | S_IWOTH))
                return HistoryFailure{QStringLiteral("%1 can be written by other users; %2").arg(name, own)};
            return {};
        }
        const int error = errno;
        if (error == ENOENT) {
            if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
                return failed(folder, errno);
            continue;
        }
        if (error == ELOOP || error == ENOTDIR)
            return HistoryFailure{QStringLiteral("%1 is not a folder; %2").arg(name, own)};
        return failed(folder, error);
    }
    return failed(folder, EAGAIN);
}

// fs.protected_symlinks: in a sticky, world-writable folder a link is
// followed only when this user or the folder's owner made it.
bool forbiddenLink(const struct stat &link, const struct stat &folder)
{
    // In a root-owned folder of mode 1777, links made by root or by this user are followed and
    // those of other users refused. Without the sticky bit or write access for all, any link
    // passes.
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid()
           && link.st_uid != folder.st_uid;
}

// Pushes the parts in reverse because resolve takes from the end: "/a/./b" appends "b" and then
// "a", so "a" is handled first. A ".." is kept for resolve to act on.
void pushComponents(QByteArrayList *pending, const QByteArray &path)
{
    const QByteArrayList parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        if (!it->isEmpty() && *it != ".")
            pending->append(*it);
}

struct Target
{
    QByteArray path; // no link left in it
    bool exists = false;
    // Filled in only when exists is true.
    struct stat st = {};
};

// Follows the links on the way to the path, component by component, as the
// kernel would with its link protection on. A missing last component leads
// to that name; a missing folder on the way fails.
HistoryResult<Target> resolve(const QByteArray &path)
{
    // The part already walked, with no link left in it; each component is looked up below it.
    QByteArray done = "/";
    if (!isAbsolute(path)) {
        char *cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return failed(errno);
        done = cwd;
        std::free(cwd);
    }
    QByteArrayList pending; // the next component last
    pushComponents(&pending, path);
    Target target;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QByteArray component = pending.takeLast();
        if (component == "..") {
            // Cutting off the last name is right only because done holds no links; with a link in
            // it, the real parent could be elsewhere.
            done = directoryOf(done);
            continue;
        }
        const QByteArray candidate = joined(done, component);
        struct stat st = {};
        if (::lstat(candidate.constData(), &st) != 0) {
            // Only the last name may be missing. A link to a missing file ends here too, and the
            // path is then the one the link points to.
            if (errno == ENOENT && pending.isEmpty()) {
                target.path = candidate;
                return target;
            }
            return failed(candidate, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat folder = {};
            if (::stat(done.constData(), &folder) != 0)
                return failed(done, errno);
            if (forbiddenLink(st, folder))
                return HistoryFailure{QStringLiteral("%1 is a link that another user (uid %2) made in the "
                                                     "shared folder %3; not followed")
                                          .arg(displayPath(candidate))
                                          .arg(st.st_uid)
                                          .arg(displayPath(done))};
            // Links that lead back to each other would keep the loop going for ever; the 41st link
            // ends it.
            if (++hops > 40)
                return failed(candidate, ELOOP);
            // Some file systems report a size of 0 for a link, hence the fallback of 255. readlink
            // adds no closing zero, so the text is built from n below.
            std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
            const ssize_t n = ::readlink(candidate.constData(), buffer.data(), buffer.size());
            if (n < 0)
                return failed(candidate, errno);
            const QByteArray link(buffer.data(), n);
            // A relative link goes on from the folder that holds it, which is still in done, since
            // the link's own name was not added.
            if (isAbsolute(link))
                done = "/";
            pushComponents(&pending, link);
            continue;
        }
        if (!pending.isEmpty() && !S_ISDIR(st.st_mode))
            return failed(candidate, ENOTDIR);
        done = candidate;
        if (pending.isEmpty()) {
            target.path = candidate;
            target.exists = true;
            target.st = st;
        }
    }
    // Reached when the path ends without a file name, as "/" or "/a/.." do.
    if (target.path.isEmpty())
        return failed(path, EISDIR);
    return target;
}

const char *kindOf(mode_t mode)
{
    return S_ISDIR(mode)    ? "a folder"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a regular file";
}

// rename() that never replaces: RENAME_NOREPLACE, or where the file system
// lacks it a hard link, which cannot replace anything either.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors can mean that the flag or the call is not supported, so the link is tried;
    // any other, EEXIST among them, is the answer itself.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // Between link and unlink the file has both names, so it is at no moment without one.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

} // namespace

HistoryResult<Location> userFile()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    QByteArray folder;
    // A relative XDG_DATA_HOME is passed over as if it were not set.
    if (isAbsolute(xdg)) {
        folder = xdg;
    } else if (const QByteArray home = homeFolder(); !home.isEmpty()) {
        folder = home + "/.local/share";
    } else {
        return Location{joined(statefile::ownTemporaryFolder("tsifrolov"), FileName), true};
    }
    return Location{joined(folder, "tsifrolov") + '/' + FileName, false};
}

HistoryResult<Prepared> prepare(const Location &where)
{
    const QByteArray folder = directoryOf(where.path);
    // The folder has to be there before resolve runs, which fails on a missing folder along the
    // way.
    if (HistoryResult<> r = where.ownTemporaryFolder ? claimOwnFolder(folder) : makeFolders(folder); !r.ok())
        return HistoryFailure{r.reason()};
    const HistoryResult<Target> resolved = resolve(where.path);
    if (!resolved.ok())
        return HistoryFailure{resolved.reason()};
    const Target &target = resolved.value();
    if (target.exists && !S_ISREG(target.st.st_mode))
        return HistoryFailure{QStringLiteral("%1 is %2; not used for the history")
                                  .arg(displayPath(target.path), QLatin1String(kindOf(target.st.st_mode)))};
    return Prepared{target.path, target.exists};
}

HistoryResult<QByteArray> makeTemporary(const QByteArray &path)
{
    // mkostemp writes the letters it chose over the X's in this array, so name is the real file
    // name when it is returned.
    QByteArray name = path + ".new-XXXXXX";
    // mkostemp makes it with mode 0600 whatever the umask.
    Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid())
        return failed(path, errno);
    return name;
}

HistoryResult<bool> install(const QByteArray &temporary, const QByteArray &path)
{
    // Returned as a value, the error outlives the unlink below, which may set errno itself.
    const int error = renameNoReplace(temporary, path);
    if (error == 0)
        return true;
    ::unlink(temporary.constData());
    if (error == EEXIST)
        return false;
    return failed(path, error);
}

void removeTemporary(const QByteArray &temporary)
{
    ::unlink(temporary.constData());
    ::unlink((temporary + "-wal").constData());
    ::unlink((temporary + "-shm").constData());
}

bool looksLikeSqlite(const QByteArray &path)
{
    // Non-blocking: whatever appeared at the name must not hang the drill.
    Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return true;
    // The signature is 15 characters and a closing zero, which the string literal supplies as the
    // 16th byte.
    char start[16];
    ssize_t n = 0;
    do {
        n = ::read(fd.get(), start, sizeof start);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return true;
    // A file of 1 to 15 bytes is neither new nor a database and gives false.
    return n == 0 || (n == 16 && std::memcmp(start, "SQLite format 3", 16) == 0);
}

HistoryResult<QByteArray> setAside(const QByteArray &path, const QDateTime &now)
{
    const QByteArray stem = path + ".damaged-" + now.toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    QByteArray name;
    for (int n = 1; n <= 1000; ++n) {
        name = n == 1 ? stem : stem + '-' + QByteArray::number(n);
        // The -wal's new name must be free as well, or the move below
        // would fail after the file's.
        struct stat st = {};
        if (::lstat((name + "-wal").constData(), &st) == 0)
            continue;
        // The rename itself tests whether the name is free, so a file that appears at the last
        // moment is not overwritten; EEXIST leads on to the next number.
        const int error = renameNoReplace(path, name);
        if (error == 0)
            break;
        if (error != EEXIST)
            return failed(path, error);
        name.clear();
    }
    if (name.isEmpty())
        return failed(path, EEXIST);
    // A -wal left beside a new file would be replayed into it; it goes
    // with the file it belongs to. The -shm is only an index of the -wal.
    struct stat st = {};
    if (::lstat((path + "-wal").constData(), &st) == 0) {
        if (const int error = renameNoReplace(path + "-wal", name + "-wal"); error != 0)
            return failed(path + "-wal", error);
    }
    // An index that cannot be moved is deleted, as SQLite can build it again from the -wal.
    if (::lstat((path + "-shm").constData(), &st) == 0 && renameNoReplace(path + "-shm", name + "-shm") != 0)
        ::unlink((path + "-shm").constData());
    return name;
}

} // namespace historypath
