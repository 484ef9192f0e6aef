// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings window's state between runs: the exact bytes it keeps, what a
// start makes of damaged or foreign files, and that a confirmed choice
// survives while a cancelled one does not.

#include "../common/StoredState.h"
#include "WindowsFixture.h"

#include "SaveStateHelper.h"
#include "StateFormat.h"
#include "StateStore.h"
#include "StoreLog.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened and an empty one both give an empty array, so a test that must tell
// them apart has to check for the file itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are created first. A failed check here marks the test as failed but
// returns from this helper only, so the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The designed state of the settings window, byte for byte: the prefix
// 1032 = 0x08 << 7 | 0x08, then the JSON text.
const QByteArray designedBlock =
    QByteArray("\x88\x08")
    + R"({"Label1":{"data":"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438"},)"
      R"("RadioButton1":{"data":false},"RadioButton2":{"data":false},"RadioButton3":{"data":true},)"
      R"("RadioButton4":{"data":false},"RadioButton5":{"data":false},"RadioButton6":{"data":false},)"
      R"("Button1":{},"Button2":{},)"
      R"("Label4":{"data":"\u041A\u043E\u043B\u0438\u0447\u0435\u0441\u0442\u0432\u043E \u0446\u0438\u0444\u0440:"},)"
      R"("RadioButton7":{"data":true},"RadioButton8":{"data":false},)"
      R"("Label2":{"data":"\u0410\u0440\u0438\u0444\u043C\u0435\u0442\u0438\u0447\u0435\u0441\u043A\u0430\u044F \u043E\u043F\u0435\u0440\u0430\u0446\u0438\u044F:"},)"
      R"("RadioButton9":{"data":false},"RadioButton10":{"data":false},"Button3":{},)"
      R"("Label3":{"data":"\u0421\u043A\u0440\u044B\u0442\u044C \u0447\u0438\u0441\u043B\u0430 \u0447\u0435\u0440\u0435\u0437 [\u0441\u0435\u043A]:"},)"
      R"("RadioButton11":{"data":true},"RadioButton12":{"data":false},"RadioButton13":{"data":false},)"
      R"("RadioButton14":{"data":false},"RadioButton15":{"data":false},"RadioButton16":{"data":false},)"
      R"("CheckBoxSound":{"data":true}})";

// A state as another run would have stored it: 5 digits, "-", 10 s, sound
// off; `edit` changes the JSON text before the prefix is put in front.
QByteArray storedBlock(const std::function<void(QByteArray &)> &edit = {})
{
    // The designed prefix is exactly two bytes, so this leaves the bare JSON text. A replacement
    // that finds no match changes nothing and says nothing: if the designed text changes, these
    // patterns must follow it. They come in pairs, one clearing the old mark and one setting the
    // new, so each group keeps a single mark.
    QByteArray json = designedBlock.mid(2);
    json.replace(R"("RadioButton3":{"data":true})", R"("RadioButton3":{"data":false})");
    json.replace(R"("RadioButton5":{"data":false})", R"("RadioButton5":{"data":true})");
    json.replace(R"("RadioButton7":{"data":true})", R"("RadioButton7":{"data":false})");
    json.replace(R"("RadioButton8":{"data":false})", R"("RadioButton8":{"data":true})");
    json.replace(R"("RadioButton11":{"data":true})", R"("RadioButton11":{"data":false})");
    json.replace(R"("RadioButton16":{"data":false})", R"("RadioButton16":{"data":true})");
    json.replace(R"("CheckBoxSound":{"data":true})", R"("CheckBoxSound":{"data":false})");
    // The edit runs last, so its patterns must match the choices made above, such as RadioButton5
    // being true, and not the designed text.
    if (edit)
        edit(json);
    // The prefix is computed after the edit, so an edited block still has a correct length and is
    // judged by its content. Unedited, the three moved marks cancel out and "false" for the sound
    // adds one byte: 1033, or 0x89 0x08.
    return stateformat::encodeLength(quint32(json.size())) + json;
}

// Each occurrence of the first text is replaced. The pointers are captured as they are, which is
// enough because the lambda runs before this call returns.
QByteArray replaced(const char *before, const char *after)
{
    return storedBlock([=](QByteArray &json) { json.replace(before, after); });
}

} // namespace

// Tests put a file in place, start the real windows through the fixture, work the controls as a
// user would, and then compare the bytes on disk, the marked controls, the session's parameters
// and the log. Tearing the fixture down stands for a normal exit, which may itself write the file,
// so the order of teardown and file checks matters. The configuration folder and the log lists are
// shared by all tests and are reset before each one.
class TestStateStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init and cleanup around each data row, not just around each test function, so
    // rows cannot see each other's files.
    void init();
    void cleanup();

    void designedStateBytes();
    void firstExitWritesTheDesignedState();
    void textRoundTrip();
    void okWritesAtOnceAndComesBack();
    void fiveDigitsBytes();
    void cancelGoesBackToStored_data();
    void cancelGoesBackToStored();
    void showingTwiceRestoresTheSame();
    void restoreFiresNoClickHandlers();
    void startFromFile_data();
    void startFromFile();
    void unreadableFile();
    void failedWriteKeepsTheOldFile();
    void linkInConfigFolderIsFollowed();
    void emptyBlockDeletesTheFile();
    void fuzzFindingsRestoreSafely_data();
    void fuzzFindingsRestoreSafely();

private:
    QString stateFile() const;
    void start(const QByteArray *fileContent = nullptr);
    void restart();

    // Owns the windows between start() and tearDown().
    WindowsFixture fixture;
    // The configuration folder of the current test, set anew by init(); stateFile() builds on it.
    QString config;
};

void TestStateStore::initTestCase()
{
    storelog::install();
}

void TestStateStore::init()
{
    // The two lists are read side by side by index, so they have to be cleared together.
    storelog::lines.clear();
    storelog::kinds.clear();
    config = WindowsFixture::clearConfig();
    QVERIFY(!config.isEmpty());
}

void TestStateStore::cleanup()
{
    // Some tests have already torn down, so a second call must do no harm. The folder's
    // permissions are put back afterwards because a test may leave it read-only, even by failing
    // halfway, and the next one could not write there.
    fixture.tearDown();
    ::chmod(QFile::encodeName(config).constData(), 0700);
}

QString TestStateStore::stateFile() const
{
    // Written out here and not asked of the store, so a change in how the program names the file
    // makes these tests fail.
    return config + QStringLiteral("/~tst_statestore_FM_TForm2_Form2.TMP");
}

// Starts the program's windows, with the given state file in place first.
void TestStateStore::start(const QByteArray *fileContent)
{
    // A null pointer means no file is placed, while a pointer to an empty array places an empty
    // file. This has to come before createWindows(), or the start would not see it.
    if (fileContent)
        writeAll(stateFile(), *fileContent);
    fixture.createWindows();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

// A normal exit and a new start.
void TestStateStore::restart()
{
    // No content is passed on, so the new start finds just what the exit left on disk.
    fixture.tearDown();
    start();
}

void TestStateStore::designedStateBytes()
{
    start();
    SaveStateHelper::storeComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                         settingsDialog());
    // Compares the block held in the store's memory; no file is involved yet.
    QCOMPARE(settingsDialog()->store().block(QString(SettingsDialog::StateBlockName)).value(), designedBlock);
    QVERIFY(storelog::lines.isEmpty());
}

void TestStateStore::firstExitWritesTheDesignedState()
{
    start();
    // Starting must not write anything: the file appears only with the exit below.
    QVERIFY(!QFile::exists(stateFile()));
    fixture.tearDown();
    QCOMPARE(readAll(stateFile()), designedBlock);
    QVERIFY(storelog::lines.isEmpty());
}

void TestStateStore::textRoundTrip()
{
    start();
    // Quotes, a solidus, a backslash and Cyrillic letters together go through each kind of escape
    // that a label is likely to need.
    const QString text = QStringLiteral("Цена \"5/4\" \\ всё");
    settingsUi().Label1->setText(text);
    // Stored as "ОК" stores the controls; a plain exit keeps only what was
    // stored.
    SaveStateHelper::storeComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                         settingsDialog());
    fixture.tearDown();

    const QByteArray bytes = readAll(stateFile());
    QVERIFY(bytes.contains(R"("Label1":{"data":"\u0426\u0435\u043D\u0430 \"5\/4\" \\ \u0432\u0441\u0451"})"));
    // The two prefix bytes are skipped because the first has its high bit set. The text is one
    // byte longer than the designed one, 1033 in all, so the prefix still takes two bytes.
    for (const char b : bytes.mid(2))
        QVERIFY(quint8(b) < 0x80);

    start();
    QCOMPARE(settingsUi().Label1->text(), text);
    QVERIFY(storelog::lines.isEmpty());
}

void TestStateStore::okWritesAtOnceAndComesBack()
{
    start();
    openSettings();
    // These clicks and storedBlock() describe the same choices, 5, 8, 16 and sound off, and the
    // file is compared with that block below. Change one and the other has to follow.
    clickRadio(5);
    clickRadio(8);
    clickRadio(16);
    clickControl(settingsUi().CheckBoxSound);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QVERIFY(!settingsDialog()->isVisible());

    // On disk at once, before any exit: a crash now loses nothing.
    QCOMPARE(readAll(stateFile()), storedBlock());

    restart();
    // The numbers are those of the radio buttons' names, looked up within one group's range.
    QCOMPARE(markedRadio(1, 6), 5);
    QCOMPARE(markedRadio(7, 10), 8);
    QCOMPARE(markedRadio(11, 16), 16);
    QVERIFY(!settingsUi().CheckBoxSound->isChecked());
    QCOMPARE(session().parameters().digits, 5);
    // The operation is the radio's number less 6, so RadioButton8 gives 2.
    QCOMPARE(int(session().parameters().operation), 2);
    QCOMPARE(session().parameters().hideDelay, 10);
}

// The file "5" and "ОК" leave on a first run: the designed state with the
// one mark moved. data/five-digits.state holds these bytes, and the Windows
// build is checked against them under Wine (scripts/windows-check).
void TestStateStore::fiveDigitsBytes()
{
    start();
    openSettings();
    clickRadio(5);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);

    // One mark goes and one comes, so the text keeps its length of 1032 bytes and the designed
    // prefix can stay.
    QByteArray expected = designedBlock;
    expected.replace(R"("RadioButton3":{"data":true})", R"("RadioButton3":{"data":false})");
    expected.replace(R"("RadioButton5":{"data":false})", R"("RadioButton5":{"data":true})");
    QCOMPARE(readAll(stateFile()), expected);
    // Without the environment variable the path points nowhere, readAll() gives an empty array and
    // the comparison fails, so the check cannot be missed.
    QCOMPARE(readAll(qEnvironmentVariable("TSIFROLOV_TEST_DATA") + QStringLiteral("/five-digits.state")),
             expected);
}

// clang-format off
void TestStateStore::cancelGoesBackToStored_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("byCloseControl");
    QTest::newRow("first run, Отмена") << false << false;
    QTest::newRow("first run, close control") << false << true;
    QTest::newRow("stored choices, Отмена") << true << false;
    QTest::newRow("stored choices, close control") << true << true;
}
// clang-format on

void TestStateStore::cancelGoesBackToStored()
{
    QFETCH(bool, withFile);
    QFETCH(bool, byCloseControl);
    const QByteArray stored = storedBlock();
    start(withFile ? &stored : nullptr);
    // Without a file, the exit after a cancelled visit still writes the designed state, so that is
    // what the disk must hold at the end.
    const QByteArray before = withFile ? stored : designedBlock;

    openSettings();
    // The choices 2, 9 and 13 differ from the designed 3, 7, 11 as well as from the stored 5, 8,
    // 16, so a control that is not put back shows in both cases.
    clickRadio(2);
    clickRadio(9);
    clickRadio(13);
    clickControl(settingsUi().CheckBoxSound);
    if (byCloseControl)
        QVERIFY(settingsDialog()->close());
    else
        QTest::mouseClick(settingsUi().Button2, Qt::LeftButton);
    QVERIFY(!settingsDialog()->isVisible());

    // The controls are back where they were, the sound switch included.
    QCOMPARE(markedRadio(1, 6), withFile ? 5 : 3);
    QCOMPARE(markedRadio(7, 10), withFile ? 8 : 7);
    QCOMPARE(markedRadio(11, 16), withFile ? 16 : 11);
    // The designed state has the sound on and the stored one has it off, hence the negation.
    QCOMPARE(settingsUi().CheckBoxSound->isChecked(), !withFile);
    // Choosing "*" (RadioButton9) disables the larger digit choices. Going back must undo that
    // too, not just move the marks.
    QVERIFY(settingsUi().RadioButton4->isEnabled());

    fixture.tearDown();
    QCOMPARE(readAll(stateFile()), before);
    QVERIFY(storelog::lines.isEmpty());
}

void TestStateStore::showingTwiceRestoresTheSame()
{
    const QByteArray stored = storedBlock();
    start(&stored);
    for (int visit = 0; visit < 2; ++visit) {
        openSettings();
        QCOMPARE(markedRadio(1, 6), 5);
        QCOMPARE(markedRadio(7, 10), 8);
        QCOMPARE(markedRadio(11, 16), 16);
        QVERIFY(!settingsUi().CheckBoxSound->isChecked());
        // Changed behind the window's back, as a cancelled visit would.
        settingsUi().RadioButton1->setChecked(true);
        // The window is left with 1 marked and neither button pressed, so the second pass finds 5
        // only if the stored state has been restored in between.
        settingsDialog()->hide();
    }
    QVERIFY(storelog::lines.isEmpty());
}

void TestStateStore::restoreFiresNoClickHandlers()
{
    const QByteArray stored = storedBlock();
    start(&stored);
    // The search covers the whole tree below the dialog and takes in radio buttons, check boxes
    // and push buttons alike.
    QList<QAbstractButton *> buttons = settingsDialog()->findChildren<QAbstractButton *>();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAbstractButton *b : buttons)
        spies.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
    // The controls are moved off the stored values first, so that the restore has something to
    // change. setChecked() does not emit clicked(), so the spies still stand at zero.
    settingsUi().RadioButton1->setChecked(true);
    settingsUi().CheckBoxSound->setChecked(true);
    SaveStateHelper::restoreComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                           settingsDialog());
    // Shows that the restore did its work; without this, zero clicks would also be the result of a
    // restore that did nothing.
    QCOMPARE(markedRadio(1, 6), 5);
    QVERIFY(!settingsUi().CheckBoxSound->isChecked());
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
}

// clang-format off
void TestStateStore::startFromFile_data()
{
    // What is on disk before the start, which choices come up (the marked
    // radio of each group, 0 for none), the sound switch, the log lines.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("wideDigitsEnabled");
    QTest::addColumn<int>("logs");

    QTest::newRow("stored choices") << storedBlock() << 5 << 8 << 16 << false << true << 0;
    // An empty file counts as no state and is not logged, unlike the damaged files below.
    QTest::newRow("empty file") << QByteArray() << 3 << 7 << 11 << true << true << 0;
    QTest::newRow("garbage") << QByteArray("\x07garbage!") << 3 << 7 << 11 << true << true << 1;
    // The first three bytes form a prefix of 28 + 127 * 128 = 16284, with two bytes left after it.
    // The size is given because of the NUL inside.
    QTest::newRow("random bytes") << QByteArray("\x9C\xFF\x00\x13\x80", 5) << 3 << 7 << 11 << true << true << 1;
    QTest::newRow("JSON array") << QByteArray("\x04[{}]") << 3 << 7 << 11 << true << true << 1;
    QTest::newRow("prefix longer than five bytes")
        << QByteArray("\x80\x80\x80\x80\x80\x01{}") << 3 << 7 << 11 << true << true << 1;
    QTest::newRow("prefix running past the end") << QByteArray("\x80") << 3 << 7 << 11 << true << true << 1;
    // The prefix still says 1033 while 1032 bytes follow.
    QTest::newRow("length larger than the file")
        << storedBlock().chopped(1) << 3 << 7 << 11 << true << true << 1;
    // The escape gives way to a lone 0xD0, a lead byte followed by a plain character. The length
    // is computed afterwards, so the encoding is the one thing wrong.
    QTest::newRow("invalid UTF-8") << replaced("\\u041D", "\xD0") << 3 << 7 << 11 << true << true << 1;
    // Members before RadioButton9 are restored (digits, "+" and "-"), the
    // rest keep their designed values.
    QTest::newRow("RadioButton9 missing")
        << replaced(R"("RadioButton9":{"data":false},)", "") << 5 << 8 << 11 << true << true << 1;
    QTest::newRow("member not an object")
        << replaced(R"("RadioButton9":{"data":false})", R"("RadioButton9":false)") << 5 << 8 << 11 << true << true << 1;
    // The text moves to a member "x" to keep the JSON valid. The restore stops at Label4, after
    // the digits but before the operations, so 5 comes from the file while 7, 11 and the sound are
    // the designed values.
    QTest::newRow("data of a label is a boolean")
        << replaced(R"("Label4":{"data":"\u041A)", R"("Label4":{"data":true,"x":"\u041A)") << 5 << 7 << 11
        << true << true << 1;
    // A number is accepted for a label: nothing is logged, and the members after it are restored
    // as usual.
    QTest::newRow("text given as a number")
        << replaced(R"("Label3":{"data":"\u0421\u043A\u0440\u044B\u0442\u044C \u0447\u0438\u0441\u043B\u0430 \u0447\u0435\u0440\u0435\u0437 [\u0441\u0435\u043A]:"})",
                    R"("Label3":{"data":12.5})")
        << 5 << 8 << 16 << false << true << 0;
    // A radio button takes only a real boolean as its mark. The string "true" leaves its group
    // with no mark, but this is no error and the rest is still restored.
    QTest::newRow("data of a radio button is a string: unmarked")
        << replaced(R"("RadioButton16":{"data":true})", R"("RadioButton16":{"data":"true"})") << 5 << 8 << 0
        << false << true << 0;
    QTest::newRow("every digit choice false") << replaced(R"("RadioButton5":{"data":true})", R"("RadioButton5":{})")
                                              << 0 << 8 << 16 << false << true << 0;
    QTest::newRow("buttons may be absent")
        << replaced(R"("Button1":{},"Button2":{},)", "") << 5 << 8 << 16 << false << true << 0;
    // This pair of choices is not allowed together: the digits fall back to 3 and the wide choices
    // are disabled, again without a log line.
    QTest::newRow("\"*\" with 5 digits comes up with 3")
        << storedBlock([](QByteArray &json) {
               json.replace(R"("RadioButton8":{"data":true})", R"("RadioButton8":{"data":false})");
               json.replace(R"("RadioButton9":{"data":false})", R"("RadioButton9":{"data":true})");
           })
        << 3 << 9 << 16 << false << false << 0;
    // Members are found by name and not by position: the check box comes first here and
    // RadioButton10 before RadioButton9. A radio button with an empty object comes up unmarked.
    QTest::newRow("other writer: whitespace, raw UTF-8, other order")
        << [] {
               const QByteArray json = R"({ "CheckBoxSound" : {"data": false}, "Label1": {"data": "Ж"},
                   "RadioButton1":{"data":true},"RadioButton2":{},"RadioButton3":{},"RadioButton4":{},
                   "RadioButton5":{},"RadioButton6":{},"Label4":{"data":"x"},"RadioButton7":{},
                   "RadioButton8":{},"RadioButton10":{"data":true},"RadioButton9":{},"Label2":{"data":"y"},
                   "Label3":{"data":"z"},"RadioButton11":{},"RadioButton12":{"data":true},"RadioButton13":{},
                   "RadioButton14":{},"RadioButton15":{},"RadioButton16":{} })";
               return stateformat::encodeLength(quint32(json.size())) + json;
           }()
        << 1 << 10 << 12 << false << true << 0;
}
// clang-format on

void TestStateStore::startFromFile()
{
    QFETCH(QByteArray, file);
    QFETCH(int, digits);
    QFETCH(int, operation);
    QFETCH(int, delay);
    QFETCH(bool, sound);
    QFETCH(bool, wideDigitsEnabled);
    QFETCH(int, logs);

    start(&file);
    QCOMPARE(markedRadio(1, 6), digits);
    QCOMPARE(markedRadio(7, 10), operation);
    QCOMPARE(markedRadio(11, 16), delay);
    QCOMPARE(settingsUi().CheckBoxSound->isChecked(), sound);
    QCOMPARE(settingsUi().RadioButton5->isEnabled(), wideDigitsEnabled);
    QCOMPARE(storelog::lines.size(), logs);
    for (const QString &line : std::as_const(storelog::lines))
        QVERIFY2(line.startsWith(QLatin1String("SaveStateHelper (SettingsDialog(0x"))
                     && line.contains(QLatin1String("name = \"SettingsDialog\")): ")),
                 qPrintable(line));
    // The drill took what came up (an unmarked group keeps the default).
    QCOMPARE(session().parameters().digits, digits ? digits : 3);
    // The radios of this group start at 7 and the operations at 1.
    QCOMPARE(int(session().parameters().operation), operation - 6);

    // Still usable, and the file is untouched until something is confirmed.
    QCOMPARE(readAll(stateFile()), file);
    openSettings();
    // Opening the window reads the state again but must not log the same damage a second time.
    QCOMPARE(storelog::lines.size(), logs);
    // The choice of 2 digits can be clicked in all rows, even where "*" has disabled the wide
    // ones.
    clickRadio(2);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QCOMPARE(session().parameters().digits, 2);
    QCOMPARE(
        storedData(stateformat::decodeBlock(readAll(stateFile())).value(), QStringLiteral("RadioButton2")),
        QJsonValue(true));
}

void TestStateStore::unreadableFile()
{
    // A directory in the file's place, and (when not root, who reads
    // anything) a file without read permission: both count as no file.
    QVERIFY(QDir().mkpath(stateFile()));
    start();
    QCOMPARE(markedRadio(1, 6), 3);
    QVERIFY(storelog::lines.isEmpty());
    fixture.tearDown();
    // The exit must leave the directory alone, too. It is then removed, because the second half
    // needs a file of that name.
    QVERIFY(QFileInfo(stateFile()).isDir());
    QVERIFY(QDir(stateFile()).removeRecursively());

    if (::geteuid() == 0)
        QSKIP("root reads files without read permission");
    // The file says 5 digits, so finding 3 marked below proves that it was not read.
    const QByteArray stored = storedBlock();
    writeAll(stateFile(), stored);
    QVERIFY(QFile::setPermissions(stateFile(), QFileDevice::WriteOwner));
    start();
    QCOMPARE(markedRadio(1, 6), 3);
    QVERIFY(storelog::lines.isEmpty());
}

void TestStateStore::failedWriteKeepsTheOldFile()
{
    // A directory at the file's name cannot be replaced by a rename; a
    // read-only folder (unless root) refuses the new file. Either way the
    // program goes on and nothing on disk changes.
    QVERIFY(QDir().mkpath(stateFile() + QStringLiteral("/keep")));
    start();
    openSettings();
    clickRadio(4);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    // The choice counts for this run even though it could not be saved. The click has also
    // returned by now, so the warning looked for below must not hold up the program in an event
    // loop of its own.
    QCOMPARE(session().parameters().digits, 4);
    QVERIFY(!settingsDialog()->isVisible());
    // The user was told; the log has it as a warning of the state, and what
    // could not be read at the start as a debug line there.
    QVERIFY(settingsDialog()->findChild<QMessageBox *>(QStringLiteral("SaveFailedWarning")));
    QVERIFY(!storelog::lines.isEmpty());
    for (qsizetype i = 0; i < storelog::lines.size(); ++i)
        QCOMPARE(storelog::kinds.at(i),
                 QLatin1String(storelog::lines.at(i).contains(QLatin1String("could not be written"))
                                   ? "warning tsifrolov.state"
                                   : "debug tsifrolov.state"));
    // The loop above would also pass with debug lines alone; this asks for at least one warning.
    QVERIFY(storelog::kinds.contains(QLatin1String("warning tsifrolov.state")));
    fixture.tearDown();
    QVERIFY(QFileInfo::exists(stateFile() + QStringLiteral("/keep")));
    QVERIFY(QDir(stateFile()).removeRecursively());

    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    const QByteArray stored = storedBlock();
    // The file is written while the folder still allows it. Mode 0500 then permits listing and
    // reading but no new or renamed files, and cleanup() lifts it again.
    start(&stored);
    QVERIFY(::chmod(QFile::encodeName(config).constData(), 0500) == 0);
    openSettings();
    clickRadio(2);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QCOMPARE(session().parameters().digits, 2);
    fixture.tearDown();
    // Covers both chances to write, the confirmation and the exit: neither may have touched the
    // old bytes.
    QCOMPARE(readAll(stateFile()), stored);
}

void TestStateStore::linkInConfigFolderIsFollowed()
{
    QTemporaryDir dotfiles;
    const QString target = dotfiles.filePath(QStringLiteral("settings.state"));
    writeAll(target, storedBlock());
    // Only the link's target has been written so far, so the folder that is to hold the link may
    // not exist yet.
    QVERIFY(QDir().mkpath(config));
    QVERIFY(QFile::link(target, stateFile()));

    start();
    QCOMPARE(markedRadio(1, 6), 5);
    openSettings();
    clickRadio(1);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);

    // Renaming a new file over the link would replace it with a plain file, so both are checked:
    // the link is still one, and the new choice reached its target.
    QVERIFY(QFileInfo(stateFile()).isSymLink());
    QCOMPARE(storedData(stateformat::decodeBlock(readAll(target)).value(), QStringLiteral("RadioButton1")),
             QJsonValue(true));
}

void TestStateStore::emptyBlockDeletesTheFile()
{
    // A store of its own, without any windows, under a name that the settings window does not use.
    StateStore store(QFile::encodeName(config));
    const QString name = QStringLiteral("FM_TForm9_Form9.TMP");
    const QString path = QFile::decodeName(store.filePath(name));
    // Never loaded nor set: the file on disk stays.
    writeAll(path, designedBlock);
    // Writing a name the store knows nothing about succeeds without doing anything. Were it
    // treated as an empty block, the file would be deleted.
    QVERIFY(store.writeFile(name).ok());
    QVERIFY(QFile::exists(path));

    // Asking for the block loads it from disk. Setting it to empty afterwards is a decision, and
    // that is what makes the next write delete the file.
    QCOMPARE(store.block(name).value(), designedBlock);
    store.setBlock(name, {});
    QVERIFY(store.writeFile(name).ok());
    QVERIFY(!QFile::exists(path));
    // Nothing to delete is no failure either.
    QVERIFY(store.writeFile(name).ok());
}

// clang-format off
void TestStateStore::fuzzFindingsRestoreSafely_data()
{
    // Inputs the restore fuzzer started from or ever stumbled on.
    QTest::addColumn<QByteArray>("block");
    const QString dir = qEnvironmentVariable("TSIFROLOV_TEST_DATA") + QStringLiteral("/fuzz");
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    int rows = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        // Rows are named by their path below the folder, so a failure points at the input that
        // caused it.
        QTest::newRow(qPrintable(QDir(dir).relativeFilePath(file))) << readAll(file);
        ++rows;
    }
    // A missing folder or an unset variable would yield no rows; this turns that into a failure.
    QVERIFY2(rows > 0, qPrintable(dir));
}
// clang-format on

void TestStateStore::fuzzFindingsRestoreSafely()
{
    QFETCH(QByteArray, block);
    start();
    const QString name = QString(SettingsDialog::StateBlockName);
    // The input goes straight into the store, so the restore meets these exact bytes without a
    // file in between.
    settingsDialog()->store().setBlock(name, block);
    SaveStateHelper::restoreComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                           settingsDialog());
    QVERIFY(storelog::lines.size() <= 1);

    // Whatever came up stores and restores to itself.
    SaveStateHelper::storeComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                         settingsDialog());
    // The input may be damaged or spelled differently from what the writer produces, so it is not
    // compared itself. Its first stored form is the reference, and a second restore and store must
    // give the same bytes.
    const QByteArray once = settingsDialog()->store().block(name).value();
    SaveStateHelper::restoreComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                           settingsDialog());
    SaveStateHelper::storeComponentState(settingsDialog()->store(), SettingsDialog::StateBlockName,
                                         settingsDialog());
    QCOMPARE(settingsDialog()->store().block(name).value(), once);
    // The limit covers both restores together, so a block that was logged the first time must not
    // add a second line once it has been rewritten.
    QVERIFY(storelog::lines.size() <= 1);
}

// Unlike the format tests, these drive real widgets and so need an application object.
QTEST_MAIN(TestStateStore)
#include "tst_statestore.moc"
