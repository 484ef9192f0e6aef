// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The history file itself: what one problem leaves in it, runs and
// segments, where the file goes and with which rights, the schema's
// versions, damaged and foreign files, and storage that works against it
// (a lock held elsewhere, a second writer, read-only places, a full disk,
// links and things in the way). Whatever happens, no call fails the drill:
// it returns, at most with a notice and one log line.

#include "HistoryFixture.h"
#include "HistoryPath.h"
#include "HistoryRecorder.h"
#include "StateFilePosix.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace history;
using namespace historytest;

// The data tables below use such a list as a column type, and QFETCH gets a value back by its
// registered type.
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// Returns type and permission bits together, so callers mask with 07777 or S_IFMT. It asks lstat,
// not stat: for a link the answer describes the link itself, which is what unusableNames needs to
// see that a link was not replaced. A missing file gives 0, which no expected mode here equals.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The files beside the history that a setting aside made.
QStringList setAsideFiles(const QString &folder)
{
    // QDir::System also lists things that are not regular files. The pattern matches a log moved
    // along with its database ("...-wal") as well, so a test that expects one entry also checks
    // that no log was set aside.
    return QDir(folder).entryList({QStringLiteral("history.sqlite.damaged-*")}, QDir::Files | QDir::System,
                                  QDir::Name);
}

// A tmpfs of the test's own, for a full or a read-only file system.
class Mount
{
public:
    // Remembers the mount point only once the mount has succeeded, so that the destructor never
    // unmounts something this object did not mount. After a failure errno still holds the cause
    // for the caller's message.
    bool mount(const QString &at, const char *options)
    {
        const QByteArray point = QFile::encodeName(at);
        if (::mount("tmpfs", point.constData(), "tmpfs", 0, options) != 0)
            return false;
        point_ = point;
        return true;
    }
    bool remountReadOnly()
    {
        // A remount changes the flags of the mounted tmpfs and keeps its contents, so a history
        // written before it is still there to be read afterwards.
        return ::mount("tmpfs", point_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~Mount()
    {
        // MNT_DETACH takes the mount out of the tree at once, even if a file in it is still open.
        // The object lives inside a test function, so this runs before cleanup() deletes the
        // temporary folder.
        if (!point_.isEmpty())
            ::umount2(point_.constData(), MNT_DETACH);
    }

private:
    QByteArray point_;
};

// Counts upwards until the account database has no entry, so the second user of a test is not a
// real account on the machine.
uid_t unusedUid()
{
    uid_t uid = 54321;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// Runs `work` in a child process as another user (only root can).
template <typename Work>
bool asOtherUser(uid_t uid, Work work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The groups go first and the user id last: once setuid has given up root, the process may
        // no longer change its groups. Exit code 2 means the switch failed, 1 that the work did.
        // _exit skips destructors and exit handlers, so the child does not delete the temporary
        // folder the parent still uses.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    // True only for a normal exit with code 0. A child killed by a signal, a failed switch of user
    // and failed work all count as false.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Stands in for getpwuid_r. A return of 0 with a null result is how that call says "no such user",
// as opposed to an error code for a failed lookup.
int noEntry(uid_t, struct passwd *, char *, size_t, struct passwd **found)
{
    *found = nullptr;
    return 0;
}

// The helper mode of this binary: records `count` problems into `path`, as
// a second copy of the program would.
constexpr const char *WriterVariable = "TST_HISTORY_WRITER";

// Takes "path|count", for example "/tmp/x/data/history.sqlite|400", so the path must not contain a
// '|'. The exit code is 0 only if every record call reported success, which is how the parent
// process learns of a lost row. Each writer begins one run of its own.
int runWriter(const QByteArray &spec)
{
    const QList<QByteArray> parts = spec.split('|');
    HistoryStore store({parts.value(0), {}, 5000});
    HistoryRecorder recorder(store);
    recorder.beginRun(DrillSettings{1, 2, 0});
    const int count = parts.value(1).toInt();
    int written = 0;
    for (int i = 0; i < count; ++i)
        written += recorder.record(SolvedProblem{i, 1, i + 1, {}, 300, 600, 0}) ? 1 : 0;
    return written == count ? 0 : 1;
}

} // namespace

// QtTest calls init() and cleanup() around each data row, not just around each function, so every
// row starts with a new folder, a reset clock and the real system calls. Tests share no files and
// may run in any order.
class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsEachAnswerPath_data();
    void recordsEachAnswerPath();
    void runsAndSegments();
    void opensOnFirstUseWithPrivateModes();
    void userFile_data();
    void userFile();
    void withoutHomeInOwnTemporaryFolder_data();
    void withoutHomeInOwnTemporaryFolder();

    void migratesFromEveryEarlierVersion_data();
    void migratesFromEveryEarlierVersion();
    void newerVersionIsOnlyRead();
    void notAHistoryIsSetAside_data();
    void notAHistoryIsSetAside();
    void damageFoundLaterIsSetAside();
    void setAsideNeverOverwrites();

    void lockedFileGivesNotice();
    void twoWritersRecordEveryRow();
    void readOnlyPlaces_data();
    void readOnlyPlaces();
    void fullDiskGivesNotice();
    void unusableNames_data();
    void unusableNames();

private:
    // Only the temporary folder exists after init(); "data" does not. Tests that put something
    // there first must create it, and the others leave that to the store.
    QString historyPath() const { return dir->filePath(QStringLiteral("data/history.sqlite")); }
    // The usual wait for a lock is 2000 ms; lockedFileGivesNotice passes a shorter one, because it
    // sits through the wait several times.
    HistoryStore::Options options(int busyMs = 2000)
    {
        return {QFile::encodeName(historyPath()), clock.clock(), busyMs};
    }

    std::unique_ptr<QTemporaryDir> dir;
    // The store gets a function that reads this clock, so assigning `now` moves the time for a
    // store that already exists. The date in the set-aside names also comes from here, which lets
    // tests compare whole file names.
    ManualClock clock;
    // Copied when the test object is made, before a test can replace an entry; cleanup() puts the
    // copy back.
    statefile::Syscalls systemCalls = statefile::syscalls();
};

void TestHistoryStore::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // A test may have moved the time, and the expected file names depend on the starting value.
    clock = ManualClock();
}

void TestHistoryStore::cleanup()
{
    // Done here rather than in the test that replaced the call, because a failed QVERIFY returns
    // from the test function at once and would skip a restore at its end.
    statefile::syscalls() = systemCalls;
    // Folders a row made read-only must be removable again.
    ::chmod(QFile::encodeName(dir->filePath(QStringLiteral("data"))).constData(), 0700);
    dir.reset();
}

// --- What is recorded ----------------------------------------------------------

void TestHistoryStore::recordsEachAnswerPath_data()
{
    QTest::addColumn<QList<qint64>>("given");
    // Differs from `given` only where a value directly repeats the one before it: {41, 41} is
    // stored as {41}, while {41, 43, 41} stays whole because the two 41s are not neighbours.
    QTest::addColumn<QList<qint64>>("stored");
    QTest::addColumn<int>("shown");

    QTest::newRow("right at once") << QList<qint64>{} << QList<qint64>{} << 0;
    QTest::newRow("wrong, then right") << QList<qint64>{41} << QList<qint64>{41} << 0;
    // The drill counts a wrong answer checked again unchanged once.
    QTest::newRow("same wrong answer twice") << QList<qint64>{41, 41} << QList<qint64>{41} << 0;
    QTest::newRow("a wrong answer again after another")
        << QList<qint64>{41, 43, 41} << QList<qint64>{41, 43, 41} << 0;
    QTest::newRow("negative and large wrong answers")
        << QList<qint64>{-5, 1234567} << QList<qint64>{-5, 1234567} << 0;
    QTest::newRow("hidden numbers shown twice") << QList<qint64>{} << QList<qint64>{} << 2;
}

void TestHistoryStore::recordsEachAnswerPath()
{
    QFETCH(QList<qint64>, given);
    QFETCH(QList<qint64>, stored);
    QFETCH(int, shown);

    HistoryStore store(options());
    HistoryRecorder recorder(store);
    clock.now = at(QDate(2026, 3, 10), 23, 30); // 20:30 UTC: the local date counts
    recorder.beginRun(DrillSettings{3, 2, 4});
    // 23:30 plus 95 minutes is 01:05 on 11 March in local time but 22:05 on 10 March in UTC. The
    // expected date of 11 March therefore fails both for a UTC date and for the date on which the
    // run began.
    clock.now = clock.now.addSecs(95 * 60); // past local midnight
    // The operands, the result and the two times are all different numbers, so two columns swapped
    // on writing or reading show up in the comparisons below.
    QVERIFY(recorder.record(SolvedProblem{12, 34, 408, given, 5200, 9100, shown}));

    const QList<ProblemRecord> rows = store.problems({});
    QCOMPARE(rows.size(), 1);
    const ProblemRecord &p = rows.first();
    QCOMPARE(p.answeredMs, clock.now.toMSecsSinceEpoch());
    QCOMPARE(p.localDate, QDate(2026, 3, 11));
    QVERIFY(p.runId > 0);
    QCOMPARE(p.segment, 1);
    QCOMPARE(p.review, false);
    QCOMPARE(p.operation, 3);
    QCOMPARE(p.digits, 2);
    QCOMPARE(p.x, 12);
    QCOMPARE(p.y, 34);
    QCOMPARE(p.result, 408);
    QCOMPARE(p.wrongAnswers, stored);
    QCOMPARE(p.msToFirstAnswer, 5200);
    QCOMPARE(p.msToRightAnswer, 9100);
    QCOMPARE(p.hideDelaySeconds, 4);
    QCOMPARE(p.showNumbersPresses, shown);
    QCOMPARE(store.summary({}).errors, int(stored.size()));
    // A problem is one miss however many wrong answers it had: {41, 43, 41} counts as three errors
    // but one miss. Showing the hidden numbers without a wrong answer makes no miss.
    QCOMPARE(store.misses().size(), stored.isEmpty() ? 0 : 1);
    QCOMPARE(store.notice().kind, Notice::Kind::None);
}

void TestHistoryStore::runsAndSegments()
{
    // A segment is a stretch of problems solved under the same settings. The steps below show that
    // a new one starts only when a problem is recorded under settings that differ from those of
    // the problem before it, not at the moment the settings change.
    HistoryStore store(options());
    HistoryRecorder recorder(store);
    const DrillSettings threeDigitSums{1, 3, 0};
    recorder.beginRun(threeDigitSums);
    // Changed before any problem: the first segment takes the new settings.
    recorder.settingsChanged(DrillSettings{2, 3, 0});
    QVERIFY(recorder.record(SolvedProblem{50, 8, 42, {}, 1, 2, 0}));
    recorder.settingsChanged(DrillSettings{2, 3, 0}); // "ОК" without a change
    QVERIFY(recorder.record(SolvedProblem{60, 8, 52, {}, 1, 2, 0}));
    recorder.settingsChanged(DrillSettings{2, 3, 5}); // only the delay
    QVERIFY(recorder.record(SolvedProblem{70, 8, 62, {}, 1, 2, 0}));
    recorder.settingsChanged(threeDigitSums);
    // The segment number goes from 2 to 3 here, not to 4: the settings set just before were
    // replaced before a problem used them, so they leave no trace.
    recorder.settingsChanged(DrillSettings{1, 4, 0}); // two changes, no problem between
    QVERIFY(recorder.record(SolvedProblem{1000, 2000, 3000, {}, 1, 2, 0}));
    recorder.beginRun(DrillSettings{1, 4, 0}); // "Сброс статистики"
    QVERIFY(recorder.record(SolvedProblem{1000, 3000, 4000, {}, 1, 2, 0}));
    // The second argument marks the run as a review, and both of its problems must carry that
    // mark.
    recorder.beginRun(DrillSettings{3, 1, 0}, true);
    QVERIFY(recorder.record(SolvedProblem{7, 8, 56, {}, 1, 2, 0}));
    // A review's problem of another kind keeps its own operation and digits.
    QVERIFY(recorder.record(SolvedProblem{90, 9, 10, {}, 1, 2, 0, 4, 2}));

    const QList<ProblemRecord> rows = store.problems({});
    QCOMPARE(rows.size(), 7);
    struct Expected
    {
        int run; // 0, 1, 2: the order of the runs
        int segment;
        int operation;
        int digits;
        int delay;
        bool review;
    };
    // One entry for each recorded problem, in order. The last one has operation 4 and digits 2
    // although its run was begun with 3 and 1, and it still belongs to segment 1: a review's
    // problem of another kind does not open a segment.
    const Expected expected[] = {{0, 1, 2, 3, 0, false}, {0, 1, 2, 3, 0, false}, {0, 2, 2, 3, 5, false},
                                 {0, 3, 1, 4, 0, false}, {1, 1, 1, 4, 0, false}, {2, 1, 3, 1, 0, true},
                                 {2, 1, 4, 2, 0, true}};
    // Problems 0, 4 and 5 are the first of their runs. The ids are taken from the rows and only
    // have to differ, so the test does not depend on how the database numbers its runs.
    const qint64 runIds[] = {rows[0].runId, rows[4].runId, rows[5].runId};
    QVERIFY(runIds[0] != runIds[1] && runIds[1] != runIds[2] && runIds[0] != runIds[2]);
    for (int i = 0; i < 7; ++i) {
        const QString row = QStringLiteral("problem %1").arg(i);
        QVERIFY2(rows[i].runId == runIds[expected[i].run], qPrintable(row));
        QVERIFY2(rows[i].segment == expected[i].segment, qPrintable(row));
        QVERIFY2(rows[i].operation == expected[i].operation, qPrintable(row));
        QVERIFY2(rows[i].digits == expected[i].digits, qPrintable(row));
        QVERIFY2(rows[i].hideDelaySeconds == expected[i].delay, qPrintable(row));
        QVERIFY2(rows[i].review == expected[i].review, qPrintable(row));
    }
    const QList<RunRow> runs = store.runs({});
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs[0].segments, 3);
    QCOMPARE(runs[0].problems, 4);
    QCOMPARE(runs[2].review, true);
    // Three segments in the first run and one in each of the other two.
    QCOMPARE(store.segments({}).size(), 5);
}

void TestHistoryStore::opensOnFirstUseWithPrivateModes()
{
    // A umask that would leave the files open to others.
    const mode_t umask = ::umask(022);
    // A guard, because a failed QVERIFY leaves the function early and the umask belongs to the
    // whole process. With 022 a plainly created folder would get 0755 and a file 0644, so the
    // private modes checked below must come from the store.
    const auto restore = qScopeGuard([umask] { ::umask(umask); });
    {
        // The block closes this store before the second one opens the file, so the last check
        // reads what is really on disk.
        HistoryStore store(options());
        HistoryRecorder recorder(store);
        recorder.beginRun(DrillSettings{});
        recorder.settingsChanged(DrillSettings{2, 2, 0});
        // Creating the store, beginning a run and changing settings must not touch the disk:
        // someone who solves nothing gets no folder and no file.
        QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("data"))));
        QCOMPARE(store.notice().kind, Notice::Kind::None);

        QVERIFY(recorder.record(SolvedProblem{5, 3, 2, {}, 1, 2, 0}));
        QCOMPARE(modeOf(dir->filePath(QStringLiteral("data"))) & 07777, mode_t(0700));
        QCOMPARE(modeOf(historyPath()) & 07777, mode_t(0600));
        // SQLite normally deletes these two files when the last connection closes, so their modes
        // can only be checked while the store is open.
        QCOMPARE(modeOf(historyPath() + QStringLiteral("-wal")) & 07777, mode_t(0600));
        QCOMPARE(modeOf(historyPath() + QStringLiteral("-shm")) & 07777, mode_t(0600));

        sqlite::Database raw;
        QVERIFY(raw.open(QFile::encodeName(historyPath()), sqlite::Database::Mode::ReadOnly).ok());
        sqlite::Statement mode;
        QVERIFY(raw.prepare("PRAGMA journal_mode", &mode).ok());
        bool row = false;
        QVERIFY(mode.step(&row).ok() && row);
        QCOMPARE(mode.text(0), QStringLiteral("wal"));
    }
    // A query opens it too; the rows are there after the store is gone.
    HistoryStore again(options());
    QCOMPARE(again.problems({}).size(), 1);
}

void TestHistoryStore::userFile_data()
{
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QString>("expected"); // under the test's folder

    QTest::newRow("XDG_DATA_HOME absolute")
        << QByteArray("/xdg") << QStringLiteral("/xdg/tsifrolov/history.sqlite");
    QTest::newRow("XDG_DATA_HOME relative: ignored")
        << QByteArray("xdg") << QStringLiteral("/home/.local/share/tsifrolov/history.sqlite");
    // An empty variable counts as not set, so the path falls back to the one under HOME.
    QTest::newRow("XDG_DATA_HOME empty")
        << QByteArray() << QStringLiteral("/home/.local/share/tsifrolov/history.sqlite");
}

void TestHistoryStore::userFile()
{
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QString, expected);

    const QByteArray base = QFile::encodeName(dir->path());
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        // If the variable was not set before, it has to be removed: putting back a null value
        // would leave it set but empty.
        oldXdg.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldXdg);
    });
    // The slash at the end is deliberate: the paths are compared as text, so a doubled slash in
    // the result would fail.
    qputenv("HOME", base + "/home/");
    // An absolute value is moved under the test's folder, so the user's real data is not touched.
    // The relative and the empty value go in unchanged, since their form is what the row tests.
    if (xdgDataHome.startsWith('/'))
        qputenv("XDG_DATA_HOME", base + xdgDataHome);
    else
        qputenv("XDG_DATA_HOME", xdgDataHome);

    const HistoryResult<historypath::Location> where = historypath::userFile();
    QVERIFY(where.ok());
    QCOMPARE(QFile::decodeName(where.value().path), dir->path() + expected);
    QVERIFY(!where.value().ownTemporaryFolder);

    // The default store uses it, and makes its folders.
    HistoryStore store(HistoryStore::Options{{}, clock.clock(), 2000});
    QVERIFY(store.record(problem(clock.now, 1, 2, 1000)));
    QVERIFY(QFileInfo(dir->path() + expected).isFile());
}

void TestHistoryStore::withoutHomeInOwnTemporaryFolder_data()
{
    QTest::addColumn<mode_t>("existingMode"); // 0: no folder yet
    QTest::addColumn<bool>("used");

    QTest::newRow("made by the store") << mode_t(0) << true;
    QTest::newRow("already there, private") << mode_t(0700) << true;
    QTest::newRow("open to others: not used") << mode_t(0777) << false;
}

void TestHistoryStore::withoutHomeInOwnTemporaryFolder()
{
    QFETCH(mode_t, existingMode);
    QFETCH(bool, used);

    const QByteArray shared = QFile::encodeName(dir->filePath(QStringLiteral("tmp")));
    // The umask reduces the mode given to mkdir, so chmod sets the exact one. 01777 is the usual
    // mode of a shared temporary folder: everyone may write, but only the owner of an entry may
    // remove it.
    QVERIFY(::mkdir(shared.constData(), 0777) == 0 && ::chmod(shared.constData(), 01777) == 0);
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        oldXdg.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldXdg);
        oldTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTmp);
    });
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("TMPDIR", shared);
    // Unsetting HOME is not enough, because the account database could still name a home folder.
    // With no entry there either, the temporary folder is what remains.
    statefile::syscalls().getpwuid_r = &noEntry;

    // The effective user id in the name gives each user a folder of their own within the shared
    // one.
    const QByteArray own = shared + "/tsifrolov-" + QByteArray::number(::geteuid());
    if (existingMode) {
        QVERIFY(::mkdir(own.constData(), existingMode) == 0);
        QVERIFY(::chmod(own.constData(), existingMode) == 0);
    }
    // Choosing the place does not judge it: the lookup succeeds even in the row whose folder is
    // open to others. The refusal comes later, when the store tries to use the folder.
    const HistoryResult<historypath::Location> where = historypath::userFile();
    QVERIFY(where.ok());
    QCOMPARE(where.value().path, own + "/history.sqlite");
    QVERIFY(where.value().ownTemporaryFolder);

    LogLines log;
    HistoryStore store(HistoryStore::Options{{}, clock.clock(), 2000});
    QCOMPARE(store.record(problem(clock.now, 1, 2, 1000)), used);
    QCOMPARE(QFileInfo::exists(QFile::decodeName(own + "/history.sqlite")), used);
    if (used) {
        QCOMPARE(modeOf(QFile::decodeName(own)) & 07777, mode_t(0700));
        QCOMPARE(store.notice().kind, Notice::Kind::None);
    } else {
        QCOMPARE(store.notice().kind, Notice::Kind::Unavailable);
        QVERIFY2(store.notice().reason.contains(QStringLiteral("can be written by other users")),
                 qPrintable(store.notice().reason));
        // A second try is refused as well, without a second log line.
        QVERIFY(!store.record(problem(clock.now, 1, 2, 1000)));
        QCOMPARE(log.warnings().size(), 1);
    }
}

// --- Versions and damage ---------------------------------------------------------

void TestHistoryStore::migratesFromEveryEarlierVersion_data()
{
    // Each earlier version as its file was: the SQL that made it and a row
    // of its data, which the migration must keep. Version 0 is the empty
    // file a new history starts from.
    QTest::addColumn<QByteArray>("oldSchema");
    QTest::addColumn<int>("rowsKept");

    QTest::newRow("version 0: empty file") << QByteArray() << 0;
    // The row has two wrong answers, '400,418', kept as text with their count beside it, and a
    // matching entry in misses. That is why the test expects rowsKept + 1 in both tables after it
    // has added a problem with a wrong answer.
    QTest::newRow("version 1: no index by segment") << QByteArray(R"(
        CREATE TABLE runs (
            id INTEGER PRIMARY KEY,
            started_ms INTEGER NOT NULL
        );
        CREATE TABLE problems (
            id INTEGER PRIMARY KEY,
            run_id INTEGER NOT NULL REFERENCES runs (id),
            segment INTEGER NOT NULL,
            review INTEGER NOT NULL,
            answered_ms INTEGER NOT NULL,
            local_date TEXT NOT NULL,
            operation INTEGER NOT NULL CHECK (operation BETWEEN 1 AND 4),
            digits INTEGER NOT NULL CHECK (digits BETWEEN 1 AND 6),
            x INTEGER NOT NULL,
            y INTEGER NOT NULL,
            result INTEGER NOT NULL,
            wrong TEXT NOT NULL,
            errors INTEGER NOT NULL,
            first_ms INTEGER NOT NULL,
            right_ms INTEGER NOT NULL,
            delay_s INTEGER NOT NULL,
            shown INTEGER NOT NULL
        );
        CREATE TABLE misses (
            operation INTEGER NOT NULL,
            x INTEGER NOT NULL,
            y INTEGER NOT NULL,
            digits INTEGER NOT NULL,
            result INTEGER NOT NULL,
            missed_ms INTEGER NOT NULL,
            cleared_on TEXT,
            PRIMARY KEY (operation, x, y)
        ) WITHOUT ROWID;
        PRAGMA application_id = 1414743634;
        PRAGMA user_version = 1;
        PRAGMA journal_mode = WAL;
        INSERT INTO runs (id, started_ms) VALUES (1, 1773133200000);
        INSERT INTO problems (run_id, segment, review, answered_ms, local_date, operation, digits, x, y,
            result, wrong, errors, first_ms, right_ms, delay_s, shown)
            VALUES (1, 1, 0, 1773133205000, '2026-03-10', 3, 2, 12, 34, 408, '400,418', 2, 3000, 7000, 0, 1);
        INSERT INTO misses VALUES (3, 12, 34, 2, 408, 1773133205000, NULL);
    )") << 1;
}

void TestHistoryStore::migratesFromEveryEarlierVersion()
{
    QFETCH(QByteArray, oldSchema);
    QFETCH(int, rowsKept);

    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("data"))));
    // Creates a file of zero bytes. For version 0 this is the whole starting state; for version 1
    // the old SQL is then run into it, on a connection that closes before the store opens the
    // file.
    QVERIFY(writeBytes(historyPath(), {}));
    if (!oldSchema.isEmpty()) {
        sqlite::Database raw;
        QVERIFY(raw.open(QFile::encodeName(historyPath()), sqlite::Database::Mode::ReadWrite).ok());
        QVERIFY(raw.exec(oldSchema.constData()).ok());
    }
    HistoryStore store(options());
    const QList<ProblemRecord> kept = store.problems({});
    QCOMPARE(kept.size(), rowsKept);
    if (rowsKept) {
        QCOMPARE(kept.first().wrongAnswers, (QList<qint64>{400, 418}));
        QCOMPARE(kept.first().msToRightAnswer, 7000);
        QCOMPARE(kept.first().localDate, QDate(2026, 3, 10));
    }
    // The wrong answer 4 makes this problem a miss too, so one call checks that both tables of the
    // migrated file can be written.
    QVERIFY(store.record(problem(clock.now, 1, 2, 1000, {4})));
    QCOMPARE(store.problems({}).size(), rowsKept + 1);
    QCOMPARE(store.misses().size(), rowsKept + 1);
    QCOMPARE(store.notice().kind, Notice::Kind::None);

    sqlite::Database raw;
    QVERIFY(raw.open(QFile::encodeName(historyPath()), sqlite::Database::Mode::ReadOnly).ok());
    qint64 version = 0;
    qint64 application = 0;
    QVERIFY(raw.queryInt("PRAGMA user_version", &version).ok());
    QVERIFY(raw.queryInt("PRAGMA application_id", &application).ok());
    QCOMPARE(version, qint64(HistoryStore::SchemaVersion));
    QCOMPARE(application, qint64(HistoryStore::ApplicationId));
    // Every step ran: the index of version 2 is there.
    qint64 index = 0;
    QVERIFY(
        raw.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'problems_by_segment'", &index).ok());
    QCOMPARE(index, 1);
}

void TestHistoryStore::newerVersionIsOnlyRead()
{
    {
        HistoryStore store(options());
        QVERIFY(store.record(problem(clock.now, 1, 2, 1000)));
    }
    {
        // As a later version would leave it: a higher user_version, and
        // out of WAL mode so that the file alone holds everything.
        sqlite::Database raw;
        QVERIFY(raw.open(QFile::encodeName(historyPath()), sqlite::Database::Mode::ReadWrite).ok());
        QVERIFY(raw.exec("PRAGMA journal_mode = DELETE; PRAGMA user_version = 7").ok());
    }
    // Taken before the store opens the file and compared again at the end: neither opening, nor
    // refused records, nor clear() may change a byte of a file from a newer version.
    const QByteArray before = readBytes(historyPath());
    QVERIFY(!before.isEmpty());

    LogLines log;
    HistoryStore store(options());
    QCOMPARE(store.problems({}).size(), 1);
    QCOMPARE(store.notice().kind, Notice::Kind::ReadOnly);
    QVERIFY(!store.notice().text.isEmpty());
    QVERIFY(!store.record(problem(clock.now, 3, 4, 1000)));
    QVERIFY(!store.record(problem(clock.now, 5, 6, 1000)));
    QVERIFY(!store.clear());
    // The notice from opening stays. The refused writes do not turn it into the NotRecorded kind
    // that a lock or a full disk gives.
    QCOMPARE(store.notice().kind, Notice::Kind::ReadOnly);
    QCOMPARE(store.summary({}).problems, 1);
    QCOMPARE(log.warnings().size(), 1);
    QCOMPARE(readBytes(historyPath()), before);
    QVERIFY(setAsideFiles(dir->filePath(QStringLiteral("data"))).isEmpty());
}

void TestHistoryStore::notAHistoryIsSetAside_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("garbage bytes") << QStringLiteral("garbage");
    QTest::newRow("history cut short") << QStringLiteral("truncated");
    // user_version is 0 here, just as in a new empty file, so the version alone cannot tell the
    // two apart; the tables already present have to count.
    QTest::newRow("another program's tables, no version") << QStringLiteral("foreign");
    QTest::newRow("another program's tables, a version") << QStringLiteral("foreign with version");
}

void TestHistoryStore::notAHistoryIsSetAside()
{
    QFETCH(QString, kind);

    const QString folder = dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    if (kind == QLatin1String("garbage")) {
        // A fixed pattern, so that a failure can be repeated. The first byte is 3, so the file
        // does not begin with SQLite's header text.
        QByteArray bytes;
        for (int i = 0; i < 5000; ++i)
            bytes += char(i * 7 + 3);
        QVERIFY(writeBytes(historyPath(), bytes));
    } else if (kind == QLatin1String("truncated")) {
        {
            HistoryStore store(options());
            for (int i = 0; i < 300; ++i)
                QVERIFY(store.record(problem(clock.now, i, 2, 1000)));
        }
        QByteArray bytes = readBytes(historyPath());
        QVERIFY(bytes.size() > 8192);
        // SQLite's header is 100 bytes long, so 50 bytes keep its opening text but not a complete
        // header. The size check before makes sure that something was really cut off.
        bytes.truncate(50);
        QVERIFY(writeBytes(historyPath(), bytes));
    } else {
        sqlite::Database raw;
        QVERIFY(writeBytes(historyPath(), {}));
        QVERIFY(raw.open(QFile::encodeName(historyPath()), sqlite::Database::Mode::ReadWrite).ok());
        QVERIFY(raw.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); "
                         "INSERT INTO notes (text) VALUES ('keep me')")
                    .ok());
        if (kind == QLatin1String("foreign with version"))
            QVERIFY(raw.exec("PRAGMA user_version = 1").ok());
    }
    const QByteArray original = readBytes(historyPath());

    LogLines log;
    HistoryStore store(options());
    // The same call that finds the unusable file moves it away, starts a new history and records
    // into it, so the problem just solved is not lost.
    QVERIFY(store.record(problem(clock.now, 1, 2, 1000)));
    const QStringList aside = setAsideFiles(folder);
    QCOMPARE(aside, QStringList{QStringLiteral("history.sqlite.damaged-20260310-120000")});
    // The file is moved, not rewritten: its owner gets back exactly the bytes that were there.
    QCOMPARE(readBytes(folder + QLatin1Char('/') + aside.first()), original);
    QCOMPARE(store.notice().kind, Notice::Kind::SetAside);
    QVERIFY(store.notice().text.contains(aside.first()));
    QCOMPARE(log.warnings().size(), 1);
    QCOMPARE(store.problems({}).size(), 1);
    QVERIFY(store.record(problem(clock.now, 3, 4, 1000)));
    QCOMPARE(store.problems({}).size(), 2);
}

void TestHistoryStore::damageFoundLaterIsSetAside()
{
    // Damage past the header shows only when a damaged page is read: here
    // the table's pages, overwritten while the file's start stays intact.
    {
        HistoryStore store(options());
        for (int i = 0; i < 1000; ++i)
            QVERIFY(store.record(problem(clock.now, i, 2, 1000, {i})));
    }
    QByteArray bytes = readBytes(historyPath());
    // Makes sure there are many pages of 4096 bytes to damage. Overwriting starts at offset 4096,
    // so the first page, with the header and the list of tables, stays valid and opening alone
    // need not notice anything.
    QVERIFY(bytes.size() > 8 * 4096);
    for (qsizetype i = 4096; i < bytes.size(); ++i)
        bytes[i] = char(0x5a);
    QVERIFY(writeBytes(historyPath(), bytes));

    LogLines log;
    HistoryStore store(options());
    // The first call may meet the damage, or the one after it: neither fails
    // the drill, and from there on a new history is written.
    store.summary({});
    store.record(problem(clock.now, 1, 2, 1000));
    const QStringList aside = setAsideFiles(dir->filePath(QStringLiteral("data")));
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readBytes(dir->filePath(QStringLiteral("data/")) + aside.first()), bytes);
    QCOMPARE(store.notice().kind, Notice::Kind::SetAside);
    QVERIFY(store.record(problem(clock.now, 3, 4, 1000)));
    // No exact number, because the record call whose result was ignored may or may not have left a
    // row in the new history.
    QVERIFY(!store.problems({}).isEmpty());
    QCOMPARE(log.warnings().size(), 1);
}

void TestHistoryStore::setAsideNeverOverwrites()
{
    const QString folder = dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("/history.sqlite.damaged-20260310-120000");
    QVERIFY(writeBytes(first, "an earlier damaged file"));
    QVERIFY(writeBytes(first + QStringLiteral("-2-wal"), "its log, taken by nobody's file"));
    QVERIFY(writeBytes(historyPath(), "not a database at all, twice over"));
    // SQLite finds a log by its database's name. The log therefore has to move together with its
    // file and under the matching name; left behind, it would lie beside the new history.
    QVERIFY(writeBytes(historyPath() + QStringLiteral("-wal"), "the damaged file's log"));

    HistoryStore store(options());
    QVERIFY(store.record(problem(clock.now, 1, 2, 1000)));
    QCOMPARE(readBytes(first), QByteArray("an earlier damaged file"));
    // "-2" would need the "-2-wal" name that is taken: "-3".
    QCOMPARE(readBytes(first + QStringLiteral("-3")), QByteArray("not a database at all, twice over"));
    QCOMPARE(readBytes(first + QStringLiteral("-3-wal")), QByteArray("the damaged file's log"));
    QCOMPARE(readBytes(first + QStringLiteral("-2-wal")), QByteArray("its log, taken by nobody's file"));
    QCOMPARE(store.problems({}).size(), 1);
}

// --- Storage against the history --------------------------------------------------

void TestHistoryStore::lockedFileGivesNotice()
{
    // With a wait of 200 ms, three refused tries take about 600 ms, far below the 5000 ms limit
    // checked further down.
    HistoryStore store(options(200));
    QVERIFY(store.record(problem(clock.now, 1, 2, 1000)));

    sqlite::Database other;
    QVERIFY(other.open(QFile::encodeName(historyPath()), sqlite::Database::Mode::ReadWrite).ok());
    // In WAL mode this lock stops other writers but not readers, which is what lets the query
    // below succeed while the lock is held.
    QVERIFY(other.exec("BEGIN EXCLUSIVE; INSERT INTO runs (started_ms) VALUES (1)").ok());

    LogLines log;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!store.record(problem(clock.now, 3, 4, 1000)));
    QVERIFY(!store.record(problem(clock.now, 5, 6, 1000)));
    QVERIFY(!store.record(problem(clock.now, 7, 8, 1000)));
    QVERIFY2(timer.elapsed() < 5000, "the busy timeout bounds each try");
    QCOMPARE(store.notice().kind, Notice::Kind::NotRecorded);
    QVERIFY2(store.notice().text.contains(QStringLiteral("занят")), qPrintable(store.notice().text));
    QCOMPARE(log.warnings().size(), 1);
    // A reader is not held up by the writer's lock (WAL).
    QCOMPARE(store.problems({}).size(), 1);

    QVERIFY(other.exec("ROLLBACK").ok());
    QVERIFY(store.record(problem(clock.now, 9, 10, 1000)));
    // The first record that succeeds clears the notice. The count after it is 2, not 5: the three
    // problems refused during the lock are not kept back and written later.
    QCOMPARE(store.notice().kind, Notice::Kind::None);
    QCOMPARE(store.problems({}).size(), 2);
}

void TestHistoryStore::twoWritersRecordEveryRow()
{
    const int each = 400;
    QList<QProcess *> writers;
    for (int i = 0; i < 2; ++i) {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // main() looks for this variable before anything else, so the copy started with it records
        // its problems and does not run the tests again.
        env.insert(QLatin1String(WriterVariable), historyPath() + QStringLiteral("|%1").arg(each));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        writers.append(p);
    }
    // Both are started before either is waited for, so that they overlap. The "data" folder does
    // not exist yet, so they also compete to create it and the schema.
    for (QProcess *p : writers)
        p->start(QCoreApplication::applicationFilePath(), {});
    for (QProcess *p : writers) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    HistoryStore store(options());
    // 800 rows in two runs of 400: nothing is lost while the two take turns at the lock, and
    // neither writer's problems end up in the other's run.
    QCOMPARE(store.problems({}).size(), 2 * each);
    const QList<RunRow> runs = store.runs({});
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs[0].problems, each);
    QCOMPARE(runs[1].problems, each);
}

void TestHistoryStore::readOnlyPlaces_data()
{
    QTest::addColumn<bool>("withHistory");
    QTest::addColumn<bool>("onlyTheFile"); // the folder stays writable

    QTest::newRow("no history yet, read-only folder") << false << false;
    QTest::newRow("a history in a read-only folder") << true << false;
    QTest::newRow("a read-only history file") << true << true;
}

void TestHistoryStore::readOnlyPlaces()
{
    QFETCH(bool, withHistory);
    QFETCH(bool, onlyTheFile);

    // Root writes through any mode: a read-only file system instead.
    const bool asRoot = ::geteuid() == 0;
    // A read-only file system is no substitute in this row, because the folder has to stay
    // writable.
    if (onlyTheFile && asRoot)
        QSKIP("root writes into read-only files");
    const QString folder = dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    Mount tmpfs;
    // Mounted before the first history is written, since a mount hides whatever the folder held
    // before.
    if (asRoot)
        QVERIFY2(tmpfs.mount(folder, "size=1m,mode=0700"), std::strerror(errno));
    if (withHistory) {
        HistoryStore store(options());
        QVERIFY(store.record(problem(clock.now, 1, 2, 1000)));
    }
    const QByteArray before = readBytes(historyPath());
    if (onlyTheFile)
        QVERIFY(::chmod(QFile::encodeName(historyPath()).constData(), 0400) == 0);
    else if (asRoot)
        QVERIFY(tmpfs.remountReadOnly());
    else
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);

    LogLines log;
    HistoryStore store(options());
    QVERIFY(!store.record(problem(clock.now, 3, 4, 1000)));
    QVERIFY(!store.record(problem(clock.now, 5, 6, 1000)));
    // The row decides which of the two it is, depending on whether the file could be opened at
    // all; both are proper answers here.
    QVERIFY(store.notice().kind == Notice::Kind::NotRecorded
            || store.notice().kind == Notice::Kind::Unavailable);
    QVERIFY(!store.notice().text.isEmpty());
    QCOMPARE(log.warnings().size(), 1);
    QCOMPARE(readBytes(historyPath()), before);
    if (withHistory) {
        // Writing is refused, but the row stored earlier can still be read, and the notice tells
        // the user that the history is read-only.
        QCOMPARE(store.problems({}).size(), 1);
        QVERIFY2(store.notice().text.contains(QStringLiteral("только для чтения")),
                 qPrintable(store.notice().text));
    }
}

void TestHistoryStore::fullDiskGivesNotice()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a small file system");
    const QString folder = dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    Mount tmpfs;
    // The database, its log and the shared-memory file all have to fit into these 96 KB, so space
    // runs out after a limited number of problems.
    QVERIFY2(tmpfs.mount(folder, "size=96k,mode=0700"), std::strerror(errno));

    LogLines log;
    HistoryStore store(options());
    int written = 0;
    // Stops at the first refused record. The limit of 5000 turns a disk that never fills up into a
    // failed check instead of an endless loop.
    while (written < 5000 && store.record(problem(clock.now, written, 2, 1000, {1, 2, 3})))
        ++written;
    QVERIFY2(written > 0 && written < 5000, qPrintable(QString::number(written)));
    QCOMPARE(store.notice().kind, Notice::Kind::NotRecorded);
    QVERIFY2(store.notice().text.contains(QStringLiteral("нет места")), qPrintable(store.notice().reason));
    QCOMPARE(log.warnings().size(), 1);
    // Later tries return too, whether a small one still fits or not, and
    // exactly what was written is there to read.
    for (int i = 0; i < 20; ++i)
        written += store.record(problem(clock.now, i, 3, 1000, {1, 2, 3})) ? 1 : 0;
    // The number of calls that reported success must equal the number of rows: a full disk may not
    // leave part of a problem behind, nor report one as written that is missing.
    QCOMPARE(store.problems({}).size(), written);
}

void TestHistoryStore::unusableNames_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("used");

    QTest::newRow("a folder at the name") << QStringLiteral("folder") << false;
    QTest::newRow("a FIFO at the name") << QStringLiteral("fifo") << false;
    QTest::newRow("a link to a character device") << QStringLiteral("device") << false;
    QTest::newRow("own link in a shared sticky folder") << QStringLiteral("own link") << true;
    QTest::newRow("another user's link in a shared sticky folder") << QStringLiteral("other's link") << false;
}

void TestHistoryStore::unusableNames()
{
    QFETCH(QString, what);
    QFETCH(bool, used);

    const QByteArray base = QFile::encodeName(dir->path());
    QByteArray path = QFile::encodeName(historyPath());
    QByteArray watched; // a file the store must leave alone
    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("data"))));
    if (what == QLatin1String("folder")) {
        QVERIFY(::mkdir(path.constData(), 0700) == 0);
    } else if (what == QLatin1String("fifo")) {
        // Simply opening a FIFO for reading waits until someone opens the other end, so it matters
        // here that the record call returns at all.
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    } else if (what == QLatin1String("device")) {
        // Opening the device would succeed and whatever is written to it would vanish, so the
        // store has to look at the type of the target, not only at whether it opens.
        QVERIFY(::symlink("/dev/null", path.constData()) == 0);
    } else {
        const QByteArray sticky = base + "/sticky";
        QVERIFY(::mkdir(sticky.constData(), 0777) == 0 && ::chmod(sticky.constData(), 01777) == 0);
        // Starts out empty, which makes a change easy to see: if the link is followed, the file
        // begins with SQLite's header text; if it is refused, the file must still be empty.
        watched = base + "/victim.sqlite";
        QVERIFY(writeBytes(QFile::decodeName(watched), {}));
        path = sticky + "/history.sqlite";
        if (what == QLatin1String("own link")) {
            QVERIFY(::symlink(watched.constData(), path.constData()) == 0);
        } else {
            if (::geteuid() != 0)
                QSKIP("needs root to act as a second user");
            // The temporary folder is private to its owner. 0711 lets the second user pass through
            // to the sticky folder without being able to list this one.
            QVERIFY(::chmod(base.constData(), 0711) == 0);
            const uid_t other = unusedUid();
            const QByteArray target = watched;
            QVERIFY(asOtherUser(other, [&] { return ::symlink(target.constData(), path.constData()) == 0; }));
        }
    }
    // Only the type is kept. It is compared after the record call to show that the folder, FIFO or
    // link is still in place and was not set aside or replaced by a new file.
    const mode_t typeBefore = modeOf(QFile::decodeName(path)) & S_IFMT;

    LogLines log;
    HistoryStore store({path, clock.clock(), 2000});
    QCOMPARE(store.record(problem(clock.now, 1, 2, 1000)), used);
    QCOMPARE(modeOf(QFile::decodeName(path)) & S_IFMT, typeBefore);
    if (used) {
        // The store reports the file behind the link, not the name it was given.
        QCOMPARE(store.filePath(), watched);
        QVERIFY(readBytes(QFile::decodeName(watched)).startsWith("SQLite format 3"));
        QCOMPARE(store.notice().kind, Notice::Kind::None);
        return;
    }
    QVERIFY(!store.record(problem(clock.now, 3, 4, 1000)));
    QCOMPARE(store.notice().kind, Notice::Kind::Unavailable);
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY(store.problems({}).isEmpty());
    if (!watched.isEmpty())
        QVERIFY(readBytes(QFile::decodeName(watched)).isEmpty());
}

int main(int argc, char *argv[])
{
    // A second copy of the program, started by twoWritersRecordEveryRow.
    if (const QByteArray spec = qgetenv(WriterVariable); !spec.isEmpty())
        return runWriter(spec);
    // Reached only without the writer variable, that is, in the process that runs the tests. The
    // application object must exist before them, because twoWritersRecordEveryRow asks it for the
    // path of this binary.
    QCoreApplication app(argc, argv);
    TestHistoryStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historystore.moc"
