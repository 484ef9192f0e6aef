// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings on storage that works against them: a full disk, failures at
// each step of a write, links to devices, FIFOs and other users' files,
// read-only files and folders, things in the way, huge files, leftovers of a
// killed writer, a second instance, a second user, no home, and an odd
// environment. Whatever happens, the last good file stays byte for byte or
// the new one is complete, a failure is logged with the path and the reason,
// and a failed "ОК" says so to the user. An exit that confirmed nothing
// replaces nothing.

#include "../common/StoredState.h"
#include "WindowsFixture.h"

#include "SaveStateHelper.h"
#include "StateFile.h"
#include "StateFilePosix.h"
#include "StateFormat.h"
#include "StateStore.h"
#include "StoreLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Paths as bytes all through: one row's folder is not valid UTF-8.
QByteArray readBytes(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

bool writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

mode_t typeOf(const QByteArray &path)
{
    struct stat st = {};
    return ::lstat(path.constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Files in the folder left over from writes: the state file's name with a
// suffix.
QStringList leftovers(const QByteArray &folder, const QByteArray &stateName)
{
    QStringList found;
    const QDir dir(QFile::decodeName(folder));
    for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
        if (QFile::encodeName(entry).startsWith(stateName + '.'))
            found.append(entry);
    return found;
}

QMessageBox *saveWarning()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SaveFailedWarning") && w->isVisible())
            return qobject_cast<QMessageBox *>(w);
    return nullptr;
}

// A tmpfs of the test's own, for a full or a read-only file system; gone
// again with the object.
class Mount
{
public:
    bool mount(const QByteArray &at, const char *options)
    {
        if (::mount("tmpfs", at.constData(), "tmpfs", 0, options) != 0)
            return false;
        point = at;
        return true;
    }
    bool remountReadOnly()
    {
        return ::mount("tmpfs", point.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~Mount()
    {
        if (!point.isEmpty())
            ::umount2(point.constData(), MNT_DETACH);
    }

private:
    QByteArray point;
};

// Fills the file system with one file until it is full.
bool fill(const QByteArray &folder)
{
    const int fd = ::open((folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray chunk(4096, 'x');
    while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    // Smaller pieces may still fit in the last block.
    const int small = ::open((folder + "/filler2").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    while (small >= 0 && ::write(small, "x", 1) > 0) {
    }
    if (small >= 0)
        ::close(small);
    return full;
}

// Replaces the file at the path in one step, as another copy's "ОК" does.
bool replaceBytes(const QByteArray &path, const QByteArray &bytes)
{
    const QByteArray temp = path + ".other";
    return writeBytes(temp, bytes) && ::rename(temp.constData(), path.constData()) == 0;
}

// Confirms a state in a process of its own, as a second copy of the program
// does with "ОК": its own store, its own write. Whether it wrote.
bool confirmInAnotherProcess(const QByteArray &folder, const QString &blockName, const QByteArray &bytes)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        StateStore other(folder);
        other.setBlock(blockName, bytes);
        ::_exit(other.writeFile(blockName).ok() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The state with another number of digits marked.
QByteArray withDigits(QByteArray state, int from, int to)
{
    const QByteArray on = R"({"data":true})";
    const QByteArray off = R"({"data":false})";
    const auto member = [](int n) { return "\"RadioButton" + QByteArray::number(n) + "\":"; };
    state.replace(member(from) + on, member(from) + off);
    state.replace(member(to) + off, member(to) + on);
    return state;
}

// A user id that nobody has on this machine, for a second user.
uid_t unusedUid()
{
    uid_t uid = 54321;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// Runs `work` in a child process as another user; whether it succeeded.
// Only root can. The child does nothing but system calls on data made
// before the fork.
template <typename Work>
bool asOtherUser(uid_t uid, Work work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The read end of a FIFO that closes just before each write reaches it, as a
// reader that opens and goes again.
int fifoReader = -1;

ssize_t writeAfterTheReaderWent(int fd, const void *buffer, size_t count)
{
    if (fifoReader >= 0) {
        ::close(fifoReader);
        fifoReader = -1;
    }
    return ::write(fd, buffer, count);
}

// The exit's rename as the row has it: another copy's file made at the name
// just before it, and a file system that cannot rename without replacing.
QByteArray otherCopysFile;
bool renameNoReplaceFails = false;

int renameAsTheRowSays(const char *from, const char *to, unsigned int flags)
{
    if (!otherCopysFile.isEmpty()) {
        const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n =
                ::write(fd, otherCopysFile.constData(), size_t(otherCopysFile.size()));
            ::close(fd);
        }
    }
    if (flags != 0 && renameNoReplaceFails) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

ssize_t failingRead(int, void *, size_t)
{
    errno = EIO;
    return -1;
}

// A user the password database does not know: no home there either.
int noEntry(uid_t, struct passwd *, char *, size_t, struct passwd **found)
{
    *found = nullptr;
    return 0;
}

ssize_t failingWrite(int, const void *, size_t)
{
    errno = EIO;
    return -1;
}

int failingFsync(int)
{
    errno = EIO;
    return -1;
}

int failingRename(const char *, const char *, unsigned int)
{
    errno = EXDEV;
    return -1;
}

// A lock that a signal keeps interrupting.
int interruptedFlock(int, int)
{
    errno = EINTR;
    return -1;
}

// A disk full for a moment: the next rename fails, later ones go through.
int renameFailuresLeft = 0;

int renameFailingAtFirst(const char *from, const char *to, unsigned int flags)
{
    if (renameFailuresLeft > 0) {
        --renameFailuresLeft;
        errno = EIO;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

enum class Storage {
    Healthy,
    FullDisk,
    WriteFails,
    SyncFails,
    RenameFails,
    LockFails,
    LinkToDevNull,
    LinkToFifo,
    ReadOnlyFile,
    ReadOnlyFolder,
    FolderInTheWay,
    FileInTheWay,
    DanglingLinkIntoMissingFolder,
    PathTooLong,
    HugeFile,
    KilledWritersLeftover,
    WorkingWritersTemporary,
    FifoReaderGoes,
    OwnLinkThroughStickyFolder,
    OtherUsersLinkInStickyFolder,
    OtherUsersDanglingLinkInStickyFolder,
    OtherUsersLinkOnTheFoldersWay,
    // No home: the own folder in the shared temporary folder.
    NoHome,
    NoHomeOtherUsersFolder,
    NoHomeOtherUsersFile,
    NoHomeOtherUsersLink,
    NoHomeFolderOpenToAll,
};

// What the state file is after "ОК" and the exit.
enum class After {
    Old, // the file from before, byte for byte
    New, // the confirmed new choices
    Same, // whatever was at the name, untouched (a device, a folder...)
};

} // namespace

Q_DECLARE_METATYPE(Storage)
Q_DECLARE_METATYPE(After)

class TestHostileStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void okAndExit_data();
    void okAndExit();
    void untouchedExitReplacesNothing_data();
    void untouchedExitReplacesNothing();
    void largestStateReadsBack_data();
    void largestStateReadsBack();
    void exitKeepsAnotherInstancesChoices();
    void exitWithUnconfirmedChoicesOpen_data();
    void exitWithUnconfirmedChoicesOpen();
    void storageFolderFromTheEnvironment_data();
    void storageFolderFromTheEnvironment();
    void onlyOwnLeftoversAreSwept_data();
    void onlyOwnLeftoversAreSwept();
    void pendingChoiceYieldsToALaterCopy_data();
    void pendingChoiceYieldsToALaterCopy();

private:
    // The program's windows on the given configuration folder.
    void start();
    void chooseDigitsAndConfirm(int digits);
    QByteArray stateName() const { return "~tst_hostilestorage_FM_TForm2_Form2.TMP"; }

    WindowsFixture fixture;
    std::unique_ptr<QTemporaryDir> root;
    QByteArray config;
    QByteArray savedXdg;
    QByteArray savedHome;
    QByteArray savedTmp;
    statefile::Syscalls savedCalls{};
    struct sigaction savedPipe = {};
};

void TestHostileStorage::initTestCase()
{
    storelog::install();
    savedXdg = qgetenv("XDG_CONFIG_HOME");
    savedHome = qgetenv("HOME");
    savedTmp = qgetenv("TMPDIR");
    savedCalls = statefile::syscalls();
    ::sigaction(SIGPIPE, nullptr, &savedPipe);
}

void TestHostileStorage::init()
{
    storelog::lines.clear();
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    config = QFile::encodeName(root->path()) + "/config";
    qputenv("XDG_CONFIG_HOME", config);
}

void TestHostileStorage::cleanup()
{
    fixture.tearDown();
    statefile::syscalls() = savedCalls;
    ::sigaction(SIGPIPE, &savedPipe, nullptr);
    if (fifoReader >= 0)
        ::close(fifoReader);
    fifoReader = -1;
    otherCopysFile.clear();
    renameNoReplaceFails = false;
    renameFailuresLeft = 0;
    qputenv("XDG_CONFIG_HOME", savedXdg);
    qputenv("HOME", savedHome);
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    // Give the folders back their rights, and remove what QDir cannot name
    // (the folder that is not UTF-8).
    if (root) {
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+rwx"), root->path()});
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root->path()});
    }
    root.reset();
}

void TestHostileStorage::start()
{
    fixture.createWindows();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TestHostileStorage::chooseDigitsAndConfirm(int digits)
{
    openSettings();
    clickRadio(digits);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QVERIFY(!settingsDialog()->isVisible());
    QCOMPARE(session().parameters().digits, digits);
}

// clang-format off
void TestHostileStorage::okAndExit_data()
{
    // The storage, whether a good file from an earlier run is there first,
    // what the start refuses to read (a regular expression for its one log
    // line; empty: none), the words for the failure of "ОК" and of the exit
    // (empty: no failure), and what is at the name after "ОК" and the exit.
    QTest::addColumn<Storage>("storage");
    QTest::addColumn<bool>("withOldFile");
    QTest::addColumn<QString>("refusedAtStart");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<After>("after");

    const QString none;
    const QString otherUsersLink =
        QStringLiteral("is a link that another user \\(uid \\d+\\) made in the shared folder "
                       ".*/sticky; not followed");
    const QString notOwn =
        QStringLiteral("the settings are kept without a home only in a folder of this user's own");
    QTest::newRow("healthy") << Storage::Healthy << true << none << none << After::New;
    QTest::newRow("full file system")
        << Storage::FullDisk << true << none << QStringLiteral("No space left on device") << After::Old;
    QTest::newRow("write fails") << Storage::WriteFails << true << none
                                 << QStringLiteral("Input/output error") << After::Old;
    QTest::newRow("sync fails") << Storage::SyncFails << true << none << QStringLiteral("Input/output error")
                                << After::Old;
    QTest::newRow("rename fails") << Storage::RenameFails << true << none
                                  << QStringLiteral("Invalid cross-device link") << After::Old;
    QTest::newRow("lock interrupted every time")
        << Storage::LockFails << true << none << QStringLiteral("Interrupted system call") << After::Old;
    QTest::newRow("link to /dev/null") << Storage::LinkToDevNull << false << none << none << After::Same;
    QTest::newRow("link to a FIFO nobody reads")
        << Storage::LinkToFifo << false << none << QStringLiteral("No such device or address") << After::Same;
    QTest::newRow("link to a FIFO whose reader goes, SIGPIPE")
        << Storage::FifoReaderGoes << false << none << QStringLiteral("Broken pipe") << After::Same;
    QTest::newRow("read-only file") << Storage::ReadOnlyFile << true << none
                                    << QStringLiteral("Permission denied") << After::Old;
    QTest::newRow("read-only folder")
        << Storage::ReadOnlyFolder << true << none
        << QStringLiteral("Read-only file system|Permission denied") << After::Old;
    QTest::newRow("folder in the way") << Storage::FolderInTheWay << false << none
                                       << QStringLiteral("is a folder; not replaced") << After::Same;
    QTest::newRow("file in the way of the folder")
        << Storage::FileInTheWay << false << none << QStringLiteral("Not a directory") << After::Same;
    QTest::newRow("dangling link into a missing folder")
        << Storage::DanglingLinkIntoMissingFolder << false << none
        << QStringLiteral("No such file or directory") << After::Same;
    QTest::newRow("path too long") << Storage::PathTooLong << false << none
                                   << QStringLiteral("File name too long") << After::Same;
    QTest::newRow("huge file") << Storage::HugeFile << false
                               << QStringLiteral("bytes, more than a state file can") << none << After::New;
    QTest::newRow("leftover of a killed writer")
        << Storage::KilledWritersLeftover << true << none << none << After::New;
    QTest::newRow("temporary file of a writer at work")
        << Storage::WorkingWritersTemporary << true << none << none << After::New;
    QTest::newRow("own link through a sticky folder")
        << Storage::OwnLinkThroughStickyFolder << false << none << none << After::New;
    QTest::newRow("second user's link in a sticky folder, to a file")
        << Storage::OtherUsersLinkInStickyFolder << false << otherUsersLink << otherUsersLink << After::Same;
    QTest::newRow("second user's link in a sticky folder, to no file yet")
        << Storage::OtherUsersDanglingLinkInStickyFolder << false << otherUsersLink << otherUsersLink
        << After::Same;
    QTest::newRow("second user's link in a sticky folder, on the way to folders still to make")
        << Storage::OtherUsersLinkOnTheFoldersWay << false << otherUsersLink << otherUsersLink << After::Same;
    QTest::newRow("no home: own folder made in the temporary folder")
        << Storage::NoHome << false << none << none << After::New;
    QTest::newRow("no home: second user's folder at the own folder's name")
        << Storage::NoHomeOtherUsersFolder << false
        << QStringLiteral("belongs to another user \\(uid \\d+\\); ") + notOwn
        << QStringLiteral("belongs to another user \\(uid \\d+\\); ") + notOwn << After::Same;
    QTest::newRow("no home: second user's file at the own folder's name")
        << Storage::NoHomeOtherUsersFile << false
        << QStringLiteral("is a file of uid \\d+, not a folder; ") + notOwn
        << QStringLiteral("is a file of uid \\d+, not a folder; ") + notOwn << After::Same;
    QTest::newRow("no home: second user's link at the own folder's name")
        << Storage::NoHomeOtherUsersLink << false
        << QStringLiteral("is a link of uid \\d+, not a folder; ") + notOwn
        << QStringLiteral("is a link of uid \\d+, not a folder; ") + notOwn << After::Same;
    QTest::newRow("no home: own folder open to all")
        << Storage::NoHomeFolderOpenToAll << false
        << QStringLiteral("can be written by other users; ") + notOwn
        << QStringLiteral("can be written by other users; ") + notOwn << After::Same;
}
// clang-format on

void TestHostileStorage::okAndExit()
{
    QFETCH(Storage, storage);
    QFETCH(bool, withOldFile);
    QFETCH(QString, refusedAtStart);
    QFETCH(QString, failure);
    QFETCH(After, after);

    const bool asRoot = ::geteuid() == 0;
    const bool secondUser =
        storage == Storage::OtherUsersLinkInStickyFolder
        || storage == Storage::OtherUsersDanglingLinkInStickyFolder
        || storage == Storage::OtherUsersLinkOnTheFoldersWay || storage == Storage::NoHomeOtherUsersFolder
        || storage == Storage::NoHomeOtherUsersFile || storage == Storage::NoHomeOtherUsersLink;
    if (secondUser && !asRoot)
        QSKIP("needs root to act as a second user");
    const uid_t other = unusedUid();
    if (secondUser && !asOtherUser(other, [] { return true; }))
        QSKIP("root, but no process can take another user's id here");
    const QByteArray base = QFile::encodeName(root->path());
    // The second user must reach the shared folders inside the test's own.
    QVERIFY(::chmod(base.constData(), 0711) == 0);

    // Without a home the file lives in the program's own folder inside a
    // shared temporary folder, sticky and open to all like /tmp.
    const bool noHome = storage >= Storage::NoHome;
    if (noHome) {
        const QByteArray shared = base + "/tmp";
        QVERIFY(::mkdir(shared.constData(), 0777) == 0 && ::chmod(shared.constData(), 01777) == 0);
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("HOME");
        qputenv("TMPDIR", shared);
        statefile::syscalls().getpwuid_r = &noEntry;
        config = shared + "/tst_hostilestorage-" + QByteArray::number(::geteuid());
    }

    Mount tmpfs;
    if (storage == Storage::FullDisk || (storage == Storage::ReadOnlyFolder && asRoot)) {
        if (!asRoot)
            QSKIP("needs root to mount a small file system");
        QVERIFY(QDir().mkpath(QFile::decodeName(config)));
        QVERIFY2(tmpfs.mount(config, "size=64k,mode=0700"), std::strerror(errno));
    }

    QByteArray statePath = config + '/' + stateName();
    QByteArray old;
    if (withOldFile) {
        start();
        chooseDigitsAndConfirm(5);
        fixture.tearDown();
        old = readBytes(statePath);
        QVERIFY(!old.isEmpty());
        QVERIFY(storelog::lines.isEmpty());
    }

    // The hostile part, and what stands at the name before "ОК".
    QByteArray watched = statePath; // what must be left as it was
    int lockedFd = -1;
    const auto closeFds = qScopeGuard([&] {
        if (lockedFd >= 0)
            ::close(lockedFd);
    });
    QByteArray leftover = statePath + statefile::TemporaryInfix + "k1LLed";
    const QByteArray sticky = base + "/sticky";
    const QByteArray victim = base + "/victim";
    if (storage == Storage::OtherUsersLinkOnTheFoldersWay) {
        // The configuration folder lies behind another user's link in a
        // folder like /tmp, and does not exist yet: the link leads to a
        // folder of this user's, where no folder may be made.
        config = sticky + "/evil/cfg/sub";
        qputenv("XDG_CONFIG_HOME", config);
        statePath = config + '/' + stateName();
    }
    if (storage != Storage::FileInTheWay && storage != Storage::PathTooLong && !noHome
        && storage != Storage::OtherUsersLinkOnTheFoldersWay)
        QVERIFY(QDir().mkpath(QFile::decodeName(config)));
    switch (storage) {
    case Storage::Healthy:
        break;
    case Storage::FullDisk:
        QVERIFY(fill(config));
        break;
    case Storage::WriteFails:
        statefile::syscalls().write = &failingWrite;
        break;
    case Storage::SyncFails:
        statefile::syscalls().fsync = &failingFsync;
        break;
    case Storage::RenameFails:
        statefile::syscalls().rename = &failingRename;
        break;
    case Storage::LockFails:
        statefile::syscalls().flock = &interruptedFlock;
        break;
    case Storage::OtherUsersLinkOnTheFoldersWay: {
        QVERIFY(::mkdir(sticky.constData(), 0777) == 0 && ::chmod(sticky.constData(), 01777) == 0);
        QVERIFY(::mkdir(victim.constData(), 0700) == 0);
        const char *from = victim.constData();
        const QByteArray evil = sticky + "/evil";
        const char *to = evil.constData();
        QVERIFY(asOtherUser(other, [=] { return ::symlink(from, to) == 0; }));
        watched = victim;
        break;
    }
    case Storage::LinkToDevNull:
        // Root could replace the system's own /dev/null if the program got
        // this wrong: root gets a null device of the test's own.
        watched = asRoot ? config + "/null" : QByteArray("/dev/null");
        if (asRoot && ::mknod(watched.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("root, and no device node of the test's own can be made here");
        QVERIFY(::symlink(watched.constData(), statePath.constData()) == 0);
        break;
    case Storage::LinkToFifo:
    case Storage::FifoReaderGoes:
        watched = config + "/fifo";
        QVERIFY(::mkfifo(watched.constData(), 0600) == 0);
        QVERIFY(::symlink(watched.constData(), statePath.constData()) == 0);
        if (storage == Storage::FifoReaderGoes) {
            // The write meets a FIFO without a reader: EPIPE, and SIGPIPE,
            // which by default ends the process.
            struct sigaction byDefault = {};
            byDefault.sa_handler = SIG_DFL;
            QVERIFY(::sigaction(SIGPIPE, &byDefault, nullptr) == 0);
            fifoReader = ::open(watched.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(fifoReader >= 0);
            statefile::syscalls().write = &writeAfterTheReaderWent;
        }
        break;
    case Storage::ReadOnlyFile:
        QVERIFY(::chmod(statePath.constData(), 0444) == 0);
        break;
    case Storage::ReadOnlyFolder:
        if (asRoot)
            QVERIFY(tmpfs.remountReadOnly());
        else
            QVERIFY(::chmod(config.constData(), 0555) == 0);
        break;
    case Storage::FolderInTheWay:
        QVERIFY(QDir().mkpath(QFile::decodeName(statePath) + QStringLiteral("/keep")));
        break;
    case Storage::FileInTheWay:
        QVERIFY(QDir().mkpath(root->path()));
        QVERIFY(writeBytes(config, "not a folder"));
        watched = config;
        statePath = config + '/' + stateName();
        break;
    case Storage::DanglingLinkIntoMissingFolder:
        QVERIFY(::symlink((base + "/gone/state").constData(), statePath.constData()) == 0);
        break;
    case Storage::PathTooLong:
        config = base + '/' + QByteArray(300, 'a');
        qputenv("XDG_CONFIG_HOME", config);
        statePath = config + '/' + stateName();
        watched = config;
        break;
    case Storage::HugeFile: {
        const int fd = ::open(statePath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(::ftruncate(fd, statefile::MaxBytes + 1) == 0);
        ::close(fd);
        break;
    }
    case Storage::KilledWritersLeftover:
        QVERIFY(writeBytes(leftover, "half a state"));
        break;
    case Storage::WorkingWritersTemporary:
        QVERIFY(writeBytes(leftover, "half a state"));
        lockedFd = ::open(leftover.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lockedFd >= 0 && ::flock(lockedFd, LOCK_EX) == 0);
        break;
    case Storage::OwnLinkThroughStickyFolder:
    case Storage::OtherUsersLinkInStickyFolder:
    case Storage::OtherUsersDanglingLinkInStickyFolder: {
        // The name leads to sticky/x, a folder like /tmp; there x leads to
        // the victim, made by this user or by another.
        QVERIFY(::mkdir(sticky.constData(), 0777) == 0 && ::chmod(sticky.constData(), 01777) == 0);
        const QByteArray hop = sticky + "/x";
        QVERIFY(::symlink(hop.constData(), statePath.constData()) == 0);
        // This user's own link may lead to a file to be made; the other
        // user's leads to notes, or to where notes would be made.
        if (storage == Storage::OtherUsersLinkInStickyFolder)
            QVERIFY(writeBytes(victim, "notes, not settings\n"));
        const char *from = victim.constData();
        const char *to = hop.constData();
        if (storage == Storage::OwnLinkThroughStickyFolder)
            QVERIFY(::symlink(from, to) == 0);
        else
            QVERIFY(asOtherUser(other, [=] { return ::symlink(from, to) == 0; }));
        watched = victim;
        break;
    }
    case Storage::NoHome:
        break;
    case Storage::NoHomeOtherUsersFolder:
    case Storage::NoHomeOtherUsersFile:
    case Storage::NoHomeOtherUsersLink: {
        // The second user was first at the own folder's name; the link
        // leads to a folder of this user's, where nothing may land.
        QVERIFY(::mkdir(victim.constData(), 0700) == 0);
        const char *at = config.constData();
        const char *decoy = victim.constData();
        QVERIFY(asOtherUser(other, [=] {
            if (storage == Storage::NoHomeOtherUsersFolder)
                return ::mkdir(at, 0755) == 0;
            if (storage == Storage::NoHomeOtherUsersFile) {
                const int fd = ::open(at, O_WRONLY | O_CREAT | O_EXCL, 0644);
                return fd >= 0 && ::close(fd) == 0;
            }
            return ::symlink(decoy, at) == 0;
        }));
        watched = config;
        break;
    }
    case Storage::NoHomeFolderOpenToAll:
        QVERIFY(::mkdir(config.constData(), 0700) == 0 && ::chmod(config.constData(), 0777) == 0);
        watched = config;
        break;
    }
    const mode_t typeBefore = typeOf(watched);
    const QByteArray bytesBefore = typeBefore == S_IFREG ? readBytes(watched) : QByteArray();

    start();
    if (!refusedAtStart.isEmpty()) {
        // Damage like any other: the designed state and one line, and the
        // file's bytes never read.
        QCOMPARE(markedRadio(1, 6), 3);
        QCOMPARE(storelog::lines.size(), 1);
        QVERIFY2(storelog::lines.first().contains(QRegularExpression(refusedAtStart)),
                 qPrintable(storelog::lines.first()));
        storelog::lines.clear();
    } else {
        QCOMPARE(markedRadio(1, 6), withOldFile ? 5 : 3);
        QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
    }

    chooseDigitsAndConfirm(2);
    const QRegularExpression reason(failure);
    const QString path = QFile::decodeName(statePath);
    const auto expectLogged = [&](int lines) {
        QCOMPARE(storelog::lines.size(), lines);
        for (const QString &line : std::as_const(storelog::lines)) {
            QVERIFY2(line.startsWith(QLatin1String("SaveStateHelper (SettingsDialog(0x")), qPrintable(line));
            QVERIFY2(line.contains(QLatin1String("could not be written")) && line.contains(reason),
                     qPrintable(line));
        }
    };
    QMessageBox *warning = saveWarning();
    if (failure.isEmpty()) {
        QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
        QVERIFY(!warning);
    } else {
        expectLogged(1);
        QVERIFY2(storelog::lines.first().contains(path), qPrintable(storelog::lines.first()));
        QVERIFY(warning);
        QCOMPARE(warning->icon(), QMessageBox::Warning);
        QVERIFY2(warning->text().contains(QStringLiteral("сохранить их не удалось")),
                 qPrintable(warning->text()));
        // Which file, and why.
        QVERIFY2(warning->informativeText().contains(path), qPrintable(warning->informativeText()));
        QVERIFY2(warning->informativeText().contains(reason), qPrintable(warning->informativeText()));
        QCOMPARE(warning->button(QMessageBox::Ok)->text(), QStringLiteral("ОК"));
        // It belongs to the settings window, as that one belongs to the main
        // window: the window manager keeps it above both.
        QVERIFY(warning->windowHandle());
        QCOMPARE(warning->windowHandle()->transientParent(), settingsDialog()->windowHandle());
        // The choice applies to this run all the same.
        QCOMPARE(session().parameters().digits, 2);
    }

    // The exit tries once more: the file still does not hold the choices.
    // The FIFO's reader comes and goes again.
    if (storage == Storage::FifoReaderGoes) {
        fifoReader = ::open(watched.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fifoReader >= 0);
    }
    fixture.tearDown();
    expectLogged(failure.isEmpty() ? 0 : 2);

    switch (after) {
    case After::Old:
        QCOMPARE(readBytes(statePath), old);
        break;
    case After::New: {
        const QJsonObject state = stateformat::decodeBlock(readBytes(statePath)).value();
        QCOMPARE(storedData(state, QStringLiteral("RadioButton2")), QJsonValue(true));
        break;
    }
    case After::Same:
        QCOMPARE(typeOf(watched), typeBefore);
        if (typeBefore == S_IFREG)
            QCOMPARE(readBytes(watched), bytesBefore);
        if (storage == Storage::LinkToDevNull || storage == Storage::LinkToFifo
            || storage == Storage::FifoReaderGoes)
            QCOMPARE(typeOf(config + '/' + stateName()), mode_t(S_IFLNK));
        break;
    }
    if (storage == Storage::OwnLinkThroughStickyFolder)
        QCOMPARE(typeOf(sticky + "/x"), mode_t(S_IFLNK));
    if (storage == Storage::OtherUsersDanglingLinkInStickyFolder)
        QCOMPARE(typeOf(victim), mode_t(0));
    if (storage == Storage::NoHomeOtherUsersLink || storage == Storage::OtherUsersLinkOnTheFoldersWay)
        QVERIFY(QDir(QFile::decodeName(victim))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    if (noHome && after == After::New) {
        // Made by this run, and open to nobody else.
        struct stat st = {};
        QVERIFY(::lstat(config.constData(), &st) == 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        // And read back from there.
        start();
        QCOMPARE(markedRadio(1, 6), 2);
        QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
        fixture.tearDown();
    }

    // No temporary file is left, except the one a live writer still holds.
    const QStringList left = leftovers(config, stateName());
    if (storage == Storage::WorkingWritersTemporary)
        QCOMPARE(left, QStringList{QFile::decodeName(
                           QByteArray(stateName() + statefile::TemporaryInfix + "k1LLed"))});
    else
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

// clang-format off
void TestHostileStorage::untouchedExitReplacesNothing_data()
{
    // What is at the name when this run starts, whether another copy
    // confirms "4" while this one runs, and what the exit's rename meets:
    // another copy's file made just before it, a file system that cannot
    // rename without replacing, or both. This run confirms nothing; its
    // exit writes only where nothing is at the name: the first run's
    // designed state. Anything else stays as it was just before the exit.
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<bool>("otherCopyConfirms");
    QTest::addColumn<bool>("otherCopyAtTheRename");
    QTest::addColumn<bool>("noRenameNoReplace");

    for (const bool other : {true, false}) {
        const char *then = other ? ", another copy's ОК" : "";
        QTest::addRow("no file%s", then) << QStringLiteral("none") << other << false << false;
        QTest::addRow("unreadable file, mode 0200%s", then)
            << QStringLiteral("mode 0200") << other << false << false;
        QTest::addRow("a read failing with EIO%s", then) << QStringLiteral("EIO") << other << false << false;
        QTest::addRow("another spelling: raw UTF-8%s", then)
            << QStringLiteral("raw UTF-8") << other << false << false;
        QTest::addRow("damaged file%s", then) << QStringLiteral("damaged") << other << false << false;
        QTest::addRow("file over the size limit%s", then)
            << QStringLiteral("huge") << other << false << false;
    }
    QTest::newRow("link to a file that is not a state")
        << QStringLiteral("link to notes") << false << false << false;
    QTest::newRow("link to no file yet") << QStringLiteral("dangling link") << false << false << false;
    QTest::newRow("no file, another copy's file just before the rename")
        << QStringLiteral("none") << false << true << false;
    QTest::newRow("no file, no RENAME_NOREPLACE") << QStringLiteral("none") << false << false << true;
    QTest::newRow("no file, no RENAME_NOREPLACE, another copy's file just before")
        << QStringLiteral("none") << false << true << true;
}
// clang-format on

void TestHostileStorage::untouchedExitReplacesNothing()
{
    QFETCH(QString, atStart);
    QFETCH(bool, otherCopyConfirms);
    QFETCH(bool, otherCopyAtTheRename);
    QFETCH(bool, noRenameNoReplace);
    const QByteArray statePath = config + '/' + stateName();
    const QByteArray notes = QFile::encodeName(root->path()) + "/notes.txt";
    QVERIFY(QDir().mkpath(QFile::decodeName(config)));

    // A state of 5 digits from an earlier run, and one of 4 as another
    // copy's "ОК" leaves it while this one runs.
    start();
    chooseDigitsAndConfirm(5);
    fixture.tearDown();
    const QByteArray earlier = readBytes(statePath);
    QVERIFY(::unlink(statePath.constData()) == 0);
    QByteArray theirs = earlier;
    theirs.replace(R"("RadioButton4":{"data":false})", R"("RadioButton4":{"data":true})");
    theirs.replace(R"("RadioButton5":{"data":true})", R"("RadioButton5":{"data":false})");
    QVERIFY(theirs != earlier);

    if (atStart == QLatin1String("mode 0200")) {
        if (::geteuid() == 0)
            QSKIP("root reads files without read permission");
        QVERIFY(writeBytes(statePath, earlier));
        QVERIFY(::chmod(statePath.constData(), 0200) == 0);
    } else if (atStart == QLatin1String("EIO")) {
        QVERIFY(writeBytes(statePath, earlier));
        statefile::syscalls().read = &failingRead;
    } else if (atStart == QLatin1String("raw UTF-8")) {
        // The labels as raw UTF-8, not \u escapes: what this run would
        // store differs from the file.
        QByteArray json = earlier.mid(2);
        json.replace(R"("\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438")", "\"Настройки\"");
        QVERIFY(json != earlier.mid(2));
        QVERIFY(writeBytes(statePath, stateformat::encodeLength(quint32(json.size())) + json));
    } else if (atStart == QLatin1String("damaged")) {
        QVERIFY(writeBytes(statePath, "\x07garbage!"));
    } else if (atStart == QLatin1String("huge")) {
        QVERIFY(writeBytes(statePath, earlier));
        QVERIFY(::truncate(statePath.constData(), statefile::MaxBytes + 1) == 0);
    } else if (atStart == QLatin1String("link to notes")) {
        QVERIFY(writeBytes(notes, "my notes\n"));
        QVERIFY(::symlink(notes.constData(), statePath.constData()) == 0);
    } else if (atStart == QLatin1String("dangling link")) {
        QVERIFY(::symlink(notes.constData(), statePath.constData()) == 0);
    }

    start();
    statefile::syscalls().read = savedCalls.read;
    if (otherCopyConfirms)
        QVERIFY(replaceBytes(statePath, theirs));
    otherCopysFile = otherCopyAtTheRename ? theirs : QByteArray();
    renameNoReplaceFails = noRenameNoReplace;
    statefile::syscalls().rename = &renameAsTheRowSays;
    const mode_t typeBefore = otherCopyAtTheRename ? mode_t(S_IFREG) : typeOf(statePath);
    const QByteArray before = otherCopyAtTheRename ? theirs : readBytes(statePath);
    storelog::lines.clear();
    fixture.tearDown();
    QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
    const QStringList left = leftovers(config, stateName());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));

    if (atStart == QLatin1String("none") && !otherCopyConfirms && !otherCopyAtTheRename) {
        // The first run: the designed state.
        const QJsonObject state = stateformat::decodeBlock(readBytes(statePath)).value();
        QCOMPARE(storedData(state, QStringLiteral("RadioButton3")), QJsonValue(true));
        return;
    }
    QCOMPARE(typeOf(statePath), typeBefore);
    QCOMPARE(readBytes(statePath), before);
    if (atStart == QLatin1String("link to notes"))
        QCOMPARE(readBytes(notes), QByteArray("my notes\n"));
    if (atStart == QLatin1String("dangling link"))
        QCOMPARE(typeOf(notes), mode_t(0));
    if (otherCopyConfirms || otherCopyAtTheRename)
        QCOMPARE(before, theirs);
}

// clang-format off
void TestHostileStorage::largestStateReadsBack_data()
{
    // Where the long label texts come from: the program itself, each at the
    // longest a state keeps, in the characters the writer spells longest; or
    // a hand-edited file of 800 KB, whose texts the writer would spell three
    // times larger, past what a start reads.
    QTest::addColumn<bool>("handEdited");
    QTest::newRow("every label at the longest text, six bytes a character") << false;
    QTest::newRow("hand-edited 800 KB of raw Cyrillic labels") << true;
}
// clang-format on

void TestHostileStorage::largestStateReadsBack()
{
    QFETCH(bool, handEdited);
    const QByteArray statePath = config + '/' + stateName();
    const QStringList labels{QStringLiteral("Label1"), QStringLiteral("Label4"), QStringLiteral("Label2"),
                             QStringLiteral("Label3")};
    if (handEdited) {
        start();
        chooseDigitsAndConfirm(5);
        fixture.tearDown();
        QJsonObject state = stateformat::decodeBlock(readBytes(statePath)).value();
        const QString label(133334, QChar(0x0416));
        for (const QString &name : std::as_const(labels).mid(0, 3))
            state[name] = QJsonObject{{QStringLiteral("data"), label}};
        const QByteArray json = QJsonDocument(state).toJson(QJsonDocument::Compact);
        QVERIFY(json.size() > 800000 && json.size() < statefile::MaxBytes - 5);
        const QByteArray file = stateformat::encodeLength(quint32(json.size())) + json;
        QVERIFY(writeBytes(statePath, file));

        // The first long text is damage: the designed label, one line; the
        // untouched exit leaves the file.
        start();
        QCOMPARE(storelog::lines.size(), 1);
        QVERIFY2(storelog::lines.first().contains(QLatin1String("more than the 4096 a state keeps")),
                 qPrintable(storelog::lines.first()));
        storelog::lines.clear();
        QCOMPARE(settingsUi().Label1->text(), QStringLiteral("Настройки"));
        fixture.tearDown();
        QCOMPARE(readBytes(statePath), file);
        start();
        storelog::lines.clear();
    } else {
        start();
    }

    // Showing the settings restores them; the texts change after that, and
    // "ОК" stores them with the choice.
    openSettings();
    if (!handEdited)
        for (const QString &name : labels)
            settingsDialog()->findChild<QLabel *>(name)->setText(
                QString(stateformat::MaxTextLength, QChar(0x0416)));
    QStringList texts;
    for (const QString &name : labels)
        texts.append(settingsDialog()->findChild<QLabel *>(name)->text());
    clickRadio(2);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
    const qint64 written = readBytes(statePath).size();
    QVERIFY(written <= statefile::MaxBytes);
    if (!handEdited)
        QVERIFY2(written > 4 * 6 * stateformat::MaxTextLength, qPrintable(QString::number(written)));
    fixture.tearDown();

    // What was written comes back whole.
    start();
    QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
    QCOMPARE(markedRadio(1, 6), 2);
    for (qsizetype i = 0; i < labels.size(); ++i)
        QCOMPARE(settingsDialog()->findChild<QLabel *>(labels.at(i))->text(), texts.at(i));
}

void TestHostileStorage::exitKeepsAnotherInstancesChoices()
{
    // This run reads the file, another one confirms "5" meanwhile; an exit
    // with nothing new must not put the old state back.
    const QByteArray statePath = config + '/' + stateName();
    start();
    chooseDigitsAndConfirm(4);
    const QByteArray ours = readBytes(statePath);
    fixture.tearDown();
    QCOMPARE(readBytes(statePath), ours);

    start();
    QCOMPARE(markedRadio(1, 6), 4);
    const QByteArray theirs = ours;
    QByteArray changed = theirs;
    changed.replace(R"("RadioButton4":{"data":true})", R"("RadioButton4":{"data":false})");
    changed.replace(R"("RadioButton5":{"data":false})", R"("RadioButton5":{"data":true})");
    QVERIFY(changed != theirs);
    QVERIFY(writeBytes(statePath, changed));
    // A visit to the settings without "ОК" is nothing new either.
    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QTest::mouseClick(settingsUi().Button2, Qt::LeftButton);
    fixture.tearDown();
    QCOMPARE(readBytes(statePath), changed);

    // After its own "ОК" the exit still writes nothing new: "ОК" wrote it.
    start();
    QCOMPARE(markedRadio(1, 6), 5);
    chooseDigitsAndConfirm(1);
    const QByteArray confirmed = readBytes(statePath);
    QVERIFY(writeBytes(statePath, changed));
    fixture.tearDown();
    QCOMPARE(readBytes(statePath), changed);
    QVERIFY(confirmed != changed);
    QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
}

// clang-format off
void TestHostileStorage::exitWithUnconfirmedChoicesOpen_data()
{
    // Whether a change was confirmed first, and the way out: "выход", the
    // main window's close control, or the desktop closing every window as
    // at logout, the settings window possibly first.
    QTest::addColumn<bool>("confirmedBefore");
    QTest::addColumn<QString>("wayOut");
    for (const char *way : {"exit button", "close control", "all windows closed"}) {
        QTest::addRow("first run, %s", way) << false << QString::fromLatin1(way);
        QTest::addRow("after a confirmed change, %s", way) << true << QString::fromLatin1(way);
    }
}
// clang-format on

void TestHostileStorage::exitWithUnconfirmedChoicesOpen()
{
    // "выход" (and every other way out) with the settings window open on
    // changed choices keeps the confirmed ones only.
    QFETCH(bool, confirmedBefore);
    QFETCH(QString, wayOut);
    const QByteArray statePath = config + '/' + stateName();
    start();
    if (confirmedBefore)
        chooseDigitsAndConfirm(2);
    const int confirmed = confirmedBefore ? 2 : 3;

    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QRadioButton *six = radio(6);
    clickControl(six);
    clickControl(settingsUi().CheckBoxSound);
    QVERIFY(six->isChecked());
    QVERIFY(!settingsUi().CheckBoxSound->isChecked());
    if (wayOut == QLatin1String("exit button"))
        QTest::mouseClick(mainUi().ButtonExit, Qt::LeftButton);
    else if (wayOut == QLatin1String("close control"))
        QVERIFY(mainWindow()->close());
    else
        QApplication::closeAllWindows();
    QVERIFY(!mainWindow()->isVisible() && !settingsDialog()->isVisible());
    fixture.tearDown();

    const QJsonObject state = stateformat::decodeBlock(readBytes(statePath)).value();
    const auto data = [&](const char *member) { return storedData(state, QLatin1String(member)); };
    QCOMPARE(data("RadioButton6"), QJsonValue(false));
    QCOMPARE(data(confirmed == 2 ? "RadioButton2" : "RadioButton3"), QJsonValue(true));
    QCOMPARE(data("CheckBoxSound"), QJsonValue(true));
}

// clang-format off
void TestHostileStorage::storageFolderFromTheEnvironment_data()
{
    // XDG_CONFIG_HOME as set (null: unset), and where the file must land,
    // relative to the test's folder ("HOME" stands for the home given).
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QByteArray>("expectedFolder");

    QTest::newRow("absolute") << QByteArray("ABS/conf") << QByteArray("ABS/conf");
    QTest::newRow("relative is ignored") << QByteArray("conf-relative") << QByteArray("HOME/.config");
    QTest::newRow("empty is ignored") << QByteArray("") << QByteArray("HOME/.config");
    QTest::newRow("unset") << QByteArray() << QByteArray("HOME/.config");
    QTest::newRow("not UTF-8") << QByteArray("ABS/d\xff\xfe-\xc3(") << QByteArray("ABS/d\xff\xfe-\xc3(");
}
// clang-format on

void TestHostileStorage::storageFolderFromTheEnvironment()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, expectedFolder);
    const QByteArray base = QFile::encodeName(root->path());
    const QByteArray home = base + "/home";
    qputenv("HOME", home);
    if (xdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QByteArray(xdg).replace("ABS", base));
    // A relative folder would land beside the working folder.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root->path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });

    start();
    chooseDigitsAndConfirm(2);
    fixture.tearDown();

    const QByteArray folder = QByteArray(expectedFolder).replace("ABS", base).replace("HOME", home);
    QCOMPARE(typeOf(folder + '/' + stateName()), mode_t(S_IFREG));
    QVERIFY(!QFileInfo::exists(root->filePath(QStringLiteral("conf-relative"))));
    QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));

    // And it is read back from there.
    start();
    QCOMPARE(markedRadio(1, 6), 2);
}

// clang-format off
void TestHostileStorage::onlyOwnLeftoversAreSwept_data()
{
    // How the folder is met: "ОК" writes the state; an exit that confirmed
    // nothing writes the designed state where none is, after the user moved
    // the state aside to keep a copy and start afresh, or beside the old one.
    QTest::addColumn<QString>("way");
    QTest::newRow("ОК") << QStringLiteral("ok");
    QTest::newRow("untouched exit, the state moved to .backup first") << QStringLiteral("moved");
    QTest::newRow("untouched exit") << QStringLiteral("untouched");
}
// clang-format on

void TestHostileStorage::onlyOwnLeftoversAreSwept()
{
    // The folder holds the user's own files beside the state: copies kept
    // under names of every length, notes, an earlier version's leftover, and
    // files that look like this program's temporary files but are links, a
    // second name of another file, a folder. Only a plain leftover of this
    // program's goes; everything else stays byte for byte.
    QFETCH(QString, way);
    const QByteArray statePath = config + '/' + stateName();
    const QByteArray base = QFile::encodeName(root->path());
    start();
    chooseDigitsAndConfirm(4);
    fixture.tearDown();
    const QByteArray state = readBytes(statePath);
    QVERIFY(!state.isEmpty());

    QMap<QByteArray, QByteArray> kept; // name beside the state: its bytes
    for (const char *suffix : {".backup", ".bak001", ".old123", ".orig12", ".saved1", ".BACKUP", ".bak",
                               ".backup-2026-12-17", ".k1LLed", ".XXXXXX"})
        kept.insert(suffix, state);
    kept.insert(".notes1", "my notes\n");
    const QByteArray ours = statefile::TemporaryInfix;
    kept.insert(ours + "k1LLed7", "a name one letter longer");
    kept.insert(ours + "k1LLe", "a name one letter shorter");
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QVERIFY(writeBytes(statePath + it.key(), it.value()));
    // Our temporary name, but a link to the user's file, a second name of
    // it, and a folder.
    const QByteArray precious = base + "/precious";
    QVERIFY(writeBytes(precious, "precious\n"));
    QVERIFY(::symlink(precious.constData(), (statePath + ours + "L1nked").constData()) == 0);
    QVERIFY(::link(precious.constData(), (statePath + ours + "H4rdLn").constData()) == 0);
    QVERIFY(::mkdir((statePath + ours + "f0lder").constData(), 0700) == 0);
    // And a true leftover of a killed writer.
    const QByteArray leftover = statePath + ours + "k1LLed";
    QVERIFY(writeBytes(leftover, "half a state"));

    if (way == QLatin1String("moved")) {
        QVERIFY(::rename(statePath.constData(), (statePath + ".backup").constData()) == 0);
        kept.insert(".backup", state);
    }
    start();
    if (way == QLatin1String("ok"))
        chooseDigitsAndConfirm(5);
    fixture.tearDown();
    QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));

    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QVERIFY2(readBytes(statePath + it.key()) == it.value(), it.key().constData());
    QCOMPARE(typeOf(statePath + ours + "L1nked"), mode_t(S_IFLNK));
    QCOMPARE(typeOf(statePath + ours + "H4rdLn"), mode_t(S_IFREG));
    QCOMPARE(typeOf(statePath + ours + "f0lder"), mode_t(S_IFDIR));
    QCOMPARE(readBytes(precious), QByteArray("precious\n"));
    // A write in this folder (a first run's design, or "ОК") sweeps the
    // leftover; an exit that writes nothing leaves the folder alone.
    QCOMPARE(typeOf(leftover), way == QLatin1String("untouched") ? mode_t(S_IFREG) : mode_t(0));
    const QJsonObject now = stateformat::decodeBlock(readBytes(statePath)).value();
    const char *marked = way == QLatin1String("ok")      ? "RadioButton5"
                         : way == QLatin1String("moved") ? "RadioButton3"
                                                         : "RadioButton4";
    QCOMPARE(storedData(now, QLatin1String(marked)), QJsonValue(true));
}

// clang-format off
void TestHostileStorage::pendingChoiceYieldsToALaterCopy_data()
{
    // This copy confirmed 4, then 5, which the disk refused for a moment.
    // Meanwhile another copy of the program confirms 2, or somebody removes
    // the file, or nothing happens. The exit writes this copy's 5 only where
    // the file still holds what this copy last read or wrote, or where none
    // is: a later choice of another copy stays.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("digitsAfterExit");
    QTest::addColumn<bool>("saysWhy");
    QTest::newRow("nothing else happens") << QStringLiteral("nothing") << 5 << false;
    QTest::newRow("another copy confirms 2") << QStringLiteral("other copy") << 2 << true;
    QTest::newRow("the file is removed") << QStringLiteral("removed") << 5 << false;
}
// clang-format on

void TestHostileStorage::pendingChoiceYieldsToALaterCopy()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, digitsAfterExit);
    QFETCH(bool, saysWhy);
    const QByteArray statePath = config + '/' + stateName();
    start();
    chooseDigitsAndConfirm(4);
    const QByteArray four = readBytes(statePath);
    QVERIFY(!four.isEmpty());

    statefile::syscalls().rename = &renameFailingAtFirst;
    renameFailuresLeft = 1;
    chooseDigitsAndConfirm(5);
    QVERIFY(saveWarning());
    QCOMPARE(readBytes(statePath), four);

    if (meanwhile == QLatin1String("other copy"))
        QVERIFY(confirmInAnotherProcess(config, SettingsDialog::StateBlockName, withDigits(four, 4, 2)));
    else if (meanwhile == QLatin1String("removed"))
        QVERIFY(::unlink(statePath.constData()) == 0);
    const QByteArray before = readBytes(statePath);
    storelog::lines.clear();
    fixture.tearDown();

    const QJsonObject state = stateformat::decodeBlock(readBytes(statePath)).value();
    for (int digits = 1; digits <= 6; ++digits)
        QCOMPARE(storedData(state, QStringLiteral("RadioButton%1").arg(digits)),
                 QJsonValue(digits == digitsAfterExit));
    if (saysWhy) {
        QCOMPARE(readBytes(statePath), before);
        QCOMPARE(storelog::lines.size(), 1);
        QVERIFY2(storelog::lines.first().contains(QLatin1String("another copy of the program replaced it")),
                 qPrintable(storelog::lines.first()));
    } else {
        QVERIFY2(storelog::lines.isEmpty(), qPrintable(storelog::lines.join(u'\n')));
    }
}

QTEST_MAIN(TestHostileStorage)
#include "tst_hostilestorage.moc"
