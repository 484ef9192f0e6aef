// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings on storage that works against them: a full disk, failures at
// each step of a write, links to devices, read-only files and folders,
// things in the way, huge files, leftovers of a killed writer, a second
// instance, and an odd environment. Whatever happens, the last good file
// stays byte for byte or the new one is complete, a failure is logged with
// the path and the reason, and a failed "ОК" says so to the user.

#include "../common/StoredState.h"
#include "../windows/FormsFixture.h"

#include "SaveStateHelper.h"
#include "StoreLog.h"
#include "StateFile.h"
#include "StateFormat.h"
#include "StateStore.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

int failingRename(const char *, const char *)
{
    errno = EXDEV;
    return -1;
}

enum class Storage {
    Healthy,
    FullDisk,
    WriteFails,
    SyncFails,
    RenameFails,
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
};

// What the state file is after "ОК" and the exit.
enum class After {
    Old,     // the file from before, byte for byte
    New,     // the confirmed new choices
    Same,    // whatever was at the name, untouched (a device, a folder...)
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
    void exitKeepsAnotherInstancesChoices();
    void exitWithUnconfirmedChoicesOpen_data();
    void exitWithUnconfirmedChoicesOpen();
    void storageFolderFromTheEnvironment_data();
    void storageFolderFromTheEnvironment();

private:
    // The program's windows on the given configuration folder.
    void start();
    void chooseDigitsAndConfirm(int digits);
    QByteArray stateName() const { return "~tst_hostilestorage_FM_TForm2_Form2.TMP"; }

    FormsFixture fixture;
    std::unique_ptr<QTemporaryDir> root;
    QByteArray config;
    QByteArray savedXdg;
    QByteArray savedHome;
};

void TestHostileStorage::initTestCase()
{
    storelog::install();
    savedXdg = qgetenv("XDG_CONFIG_HOME");
    savedHome = qgetenv("HOME");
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
    statefile::syscalls() = {&::write, &::fsync, &::rename};
    qputenv("XDG_CONFIG_HOME", savedXdg);
    qputenv("HOME", savedHome);
    // Give the folders back their rights, and remove what QDir cannot name
    // (the folder that is not UTF-8).
    if (root) {
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwx"), root->path()});
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root->path()});
    }
    root.reset();
}

void TestHostileStorage::start()
{
    fixture.createForms();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestHostileStorage::chooseDigitsAndConfirm(int digits)
{
    openSettings();
    clickRadio(digits);
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form1->CountN, digits);
}

void TestHostileStorage::okAndExit_data()
{
    // The storage, whether a good file from an earlier run is there first,
    // the system's words for the failure (a regular expression; empty: no
    // failure), and what is at the name after "ОК" and the exit.
    QTest::addColumn<Storage>("storage");
    QTest::addColumn<bool>("withOldFile");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<After>("after");

    QTest::newRow("healthy") << Storage::Healthy << true << QString() << After::New;
    QTest::newRow("full file system") << Storage::FullDisk << true << QStringLiteral("No space left on device")
                                      << After::Old;
    QTest::newRow("write fails") << Storage::WriteFails << true << QStringLiteral("Input/output error") << After::Old;
    QTest::newRow("sync fails") << Storage::SyncFails << true << QStringLiteral("Input/output error") << After::Old;
    QTest::newRow("rename fails") << Storage::RenameFails << true << QStringLiteral("Invalid cross-device link")
                                  << After::Old;
    QTest::newRow("link to /dev/null") << Storage::LinkToDevNull << false << QString() << After::Same;
    QTest::newRow("link to a FIFO nobody reads")
        << Storage::LinkToFifo << false << QStringLiteral("No such device or address") << After::Same;
    QTest::newRow("read-only file") << Storage::ReadOnlyFile << true << QStringLiteral("Permission denied")
                                    << After::Old;
    QTest::newRow("read-only folder") << Storage::ReadOnlyFolder << true
                                      << QStringLiteral("Read-only file system|Permission denied") << After::Old;
    QTest::newRow("folder in the way") << Storage::FolderInTheWay << false
                                       << QStringLiteral("is a folder; not replaced") << After::Same;
    QTest::newRow("file in the way of the folder")
        << Storage::FileInTheWay << false << QStringLiteral("Not a directory") << After::Same;
    QTest::newRow("dangling link into a missing folder")
        << Storage::DanglingLinkIntoMissingFolder << false << QStringLiteral("No such file or directory")
        << After::Same;
    QTest::newRow("path too long") << Storage::PathTooLong << false << QStringLiteral("File name too long")
                                   << After::Same;
    QTest::newRow("huge file") << Storage::HugeFile << false << QString() << After::New;
    QTest::newRow("leftover of a killed writer")
        << Storage::KilledWritersLeftover << true << QString() << After::New;
    QTest::newRow("temporary file of a writer at work")
        << Storage::WorkingWritersTemporary << true << QString() << After::New;
}

void TestHostileStorage::okAndExit()
{
    QFETCH(Storage, storage);
    QFETCH(bool, withOldFile);
    QFETCH(QString, failure);
    QFETCH(After, after);

    const bool asRoot = ::geteuid() == 0;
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
    int fifoFd = -1;
    int lockedFd = -1;
    const auto closeFds = qScopeGuard([&] {
        if (fifoFd >= 0)
            ::close(fifoFd);
        if (lockedFd >= 0)
            ::close(lockedFd);
    });
    QByteArray leftover = statePath + ".k1LLed";
    if (storage != Storage::FileInTheWay && storage != Storage::PathTooLong)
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
    case Storage::LinkToDevNull:
        // Root could replace the system's own /dev/null if the program got
        // this wrong: root gets a null device of the test's own.
        watched = asRoot ? config + "/null" : QByteArray("/dev/null");
        if (asRoot && ::mknod(watched.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("root, and no device node of the test's own can be made here");
        QVERIFY(::symlink(watched.constData(), statePath.constData()) == 0);
        break;
    case Storage::LinkToFifo:
        watched = config + "/fifo";
        QVERIFY(::mkfifo(watched.constData(), 0600) == 0);
        QVERIFY(::symlink(watched.constData(), statePath.constData()) == 0);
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
        QVERIFY(::symlink((QFile::encodeName(root->path()) + "/gone/state").constData(), statePath.constData()) == 0);
        break;
    case Storage::PathTooLong:
        config = QFile::encodeName(root->path()) + '/' + QByteArray(300, 'a');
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
    }
    const mode_t typeBefore = typeOf(watched);
    const QByteArray bytesBefore = typeBefore == S_IFREG ? readBytes(watched) : QByteArray();

    start();
    if (storage == Storage::HugeFile) {
        // Damage like any other: the designed state, one line, and the
        // file's bytes never read.
        QCOMPARE(markedRadio(1, 6), 3);
        QCOMPARE(storelog::lines.size(), 1);
        QVERIFY2(storelog::lines.first().contains(QLatin1String("bytes, more than a state file can")),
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
            QVERIFY2(line.startsWith(QLatin1String("SaveStateHelper (TForm2(0x")), qPrintable(line));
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
        QVERIFY2(warning->text().contains(QStringLiteral("сохранить их не удалось")), qPrintable(warning->text()));
        QVERIFY2(warning->informativeText().contains(reason), qPrintable(warning->informativeText()));
        QCOMPARE(warning->button(QMessageBox::Ok)->text(), QStringLiteral("ОК"));
        // The choice applies to this run all the same.
        QCOMPARE(Form1->CountN, 2);
    }

    // The exit tries once more: the file still does not hold the choices.
    fixture.tearDown();
    expectLogged(failure.isEmpty() ? 0 : 2);

    switch (after) {
    case After::Old:
        QCOMPARE(readBytes(statePath), old);
        break;
    case After::New: {
        const QJsonObject state = stateformat::decodeBlock(readBytes(statePath));
        QCOMPARE(storedData(state, QStringLiteral("RadioButton2")), QJsonValue(true));
        break;
    }
    case After::Same:
        QCOMPARE(typeOf(watched), typeBefore);
        if (typeBefore == S_IFREG)
            QCOMPARE(readBytes(watched), bytesBefore);
        if (storage == Storage::LinkToDevNull || storage == Storage::LinkToFifo)
            QCOMPARE(typeOf(config + '/' + stateName()), mode_t(S_IFLNK));
        break;
    }

    // No temporary file is left, except the one a live writer still holds.
    const QStringList left = leftovers(config, stateName());
    if (storage == Storage::WorkingWritersTemporary)
        QCOMPARE(left, QStringList{QFile::decodeName(QByteArray(stateName() + ".k1LLed"))});
    else
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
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
    QTest::mouseClick(Form1->Button14, Qt::LeftButton);
    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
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

    QTest::mouseClick(Form1->Button14, Qt::LeftButton);
    QRadioButton *six = radio(6);
    clickControl(six);
    clickControl(Form2->CheckBoxSound);
    QVERIFY(six->isChecked());
    QVERIFY(!Form2->CheckBoxSound->isChecked());
    if (wayOut == QLatin1String("exit button"))
        QTest::mouseClick(Form1->ButtonExit, Qt::LeftButton);
    else if (wayOut == QLatin1String("close control"))
        QVERIFY(Form1->close());
    else
        QApplication::closeAllWindows();
    QVERIFY(!Form1->isVisible() && !Form2->isVisible());
    fixture.tearDown();

    const QJsonObject state = stateformat::decodeBlock(readBytes(statePath));
    const auto data = [&](const char *member) { return storedData(state, QLatin1String(member)); };
    QCOMPARE(data("RadioButton6"), QJsonValue(false));
    QCOMPARE(data(confirmed == 2 ? "RadioButton2" : "RadioButton3"), QJsonValue(true));
    QCOMPARE(data("CheckBoxSound"), QJsonValue(true));
}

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

QTEST_MAIN(TestHostileStorage)
#include "tst_hostilestorage.moc"
