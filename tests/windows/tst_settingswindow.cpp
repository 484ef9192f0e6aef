// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowsFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QToolTip>

// Clicks the settings window's radio buttons by number, then confirms, cancels or closes it and
// reads the effect from session() and the main window. Radios 1 to 6 choose the digit count, 7 to
// 10 the operation and 11 to 16 the hide delay. Button1 carries the choices into the session and
// starts a new problem, while Button2 and the close control drop them. Button3 acts at once, with
// the dialog still open. Each run has its own fixture, and one test rebuilds it midway to see what
// was stored.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void okCopiesTheChoices_data();
    void okCopiesTheChoices();
    void okWithoutChangesStartsANewProblem();
    void operationRule_data();
    void operationRule();
    void operationRuleWhenShown();
    void groupsAreIndependent();
    void cancelLeavesTheDrillAlone_data();
    void cancelLeavesTheDrillAlone();
    void resetStatistics();
    void delayZeroStopsHiding();

private:
    // A member and not a local, so that resetStatistics() can tear it down and set it up again in
    // the middle of a test.
    WindowsFixture fixture;
};

namespace {

// The captions of the marked choices, in the window's order: "3 + 0".
QString checkedRadios()
{
    // Walking 1 to 16 gives digits, operation and delay in that order. One mark per group makes
    // three words, so a group with two marks or none shows up in the comparison.
    QStringList marked;
    for (int n = 1; n <= 16; ++n)
        if (radio(n)->isChecked())
            marked.append(radio(n)->text());
    return marked.join(QLatin1Char(' '));
}

} // namespace

// Only the main window is shown here; tests that need the settings window open it themselves.
void TestSettingsWindow::init()
{
    fixture.setUp();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

// Qt Test calls this after a failed test too, so a failure does not leave its windows to the next
// one.
void TestSettingsWindow::cleanup()
{
    fixture.tearDown();
}

// clang-format off
void TestSettingsWindow::okCopiesTheChoices_data()
{
    // The first three columns are radio numbers to click, the next three the values they must
    // produce. They differ: radio 8 is "-", operation 2, and radio 15 is a delay of 5 seconds.
    QTest::addColumn<int>("digitsRadio");
    QTest::addColumn<int>("operationRadio");
    QTest::addColumn<int>("delayRadio");
    QTest::addColumn<int>("countN");
    QTest::addColumn<int>("oper");
    QTest::addColumn<int>("tmVN");
    QTest::addColumn<QString>("sign");

    QTest::newRow("1 digit, -, 1 s") << 1 << 8 << 12 << 1 << 2 << 1 << "-";
    // Two digits are allowed with "*", so the operation rule leaves this choice as it is.
    QTest::newRow("2 digits, *, 2 s") << 2 << 9 << 13 << 2 << 3 << 2 << "*";
    QTest::newRow("4 digits, :, 3 s") << 4 << 10 << 14 << 4 << 4 << 3 << ":";
    QTest::newRow("5 digits, +, 5 s") << 5 << 7 << 15 << 5 << 1 << 5 << "+";
    QTest::newRow("6 digits, :, 10 s") << 6 << 10 << 16 << 6 << 4 << 10 << ":";
    QTest::newRow("3 digits, +, 0 s") << 3 << 7 << 11 << 3 << 1 << 0 << "+";
}
// clang-format on

void TestSettingsWindow::okCopiesTheChoices()
{
    QFETCH(int, digitsRadio);
    QFETCH(int, operationRadio);
    QFETCH(int, delayRadio);
    QFETCH(int, countN);
    QFETCH(int, oper);
    QFETCH(int, tmVN);
    QFETCH(QString, sign);

    openSettings();
    // The operation goes first, so its rule has already acted on the digit radios when the digit
    // count is clicked.
    clickRadio(operationRadio);
    clickRadio(digitsRadio);
    clickRadio(delayRadio);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);

    QVERIFY(!settingsDialog()->isVisible());
    QCOMPARE(session().parameters().digits, countN);
    QCOMPARE(int(session().parameters().operation), oper);
    QCOMPARE(session().parameters().hideDelay, tmVN);
    QCOMPARE(mainUi().Label5->text(), sign);
    QCOMPARE(mainUi().LabelX->text().size(), countN);
    QCOMPARE(hideTimer()->isActive(), tmVN > 0);
}

void TestSettingsWindow::okWithoutChangesStartsANewProblem()
{
    typeAnswer(QString::number(session().problem().z));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QVERIFY(session().isSolved());
    // Kept to show that confirming the settings leaves the total time alone.
    const int tm = session().statistics().seconds;
    openSettings();
    countSeconds(30); // seconds of a problem that "ОК" drops
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QVERIFY(!session().isSolved());
    // The 30 seconds belong to a problem that was never solved. They disappear from the running
    // count and must not reach the total either.
    QCOMPARE(session().secondsOnProblem(), 0);
    QCOMPARE(mainUi().Button12->text(), QStringLiteral("Дать ответ"));
    QCOMPARE(session().statistics().seconds, tm);
    QCOMPARE(session().statistics().solved, 1);
}

// clang-format off
void TestSettingsWindow::operationRule_data()
{
    QTest::addColumn<int>("digitsBefore");
    QTest::addColumn<int>("otherOperation");
    QTest::addColumn<QString>("markedWhileMultiplying");

    // Five digits with "*" fall back to three. Choosing "+" afterwards enables the wide counts
    // again but does not bring the five back.
    QTest::newRow("5 becomes 3, back with +") << 5 << 7 << "3 * 0";
    QTest::newRow("4 becomes 3, back with -") << 4 << 8 << "3 * 0";
    QTest::newRow("6 becomes 3, back with :") << 6 << 10 << "3 * 0";
    QTest::newRow("2 stays 2") << 2 << 7 << "2 * 0";
}
// clang-format on

void TestSettingsWindow::operationRule()
{
    QFETCH(int, digitsBefore);
    QFETCH(int, otherOperation);
    QFETCH(QString, markedWhileMultiplying);

    openSettings();
    // Marks the digit count before "*" is chosen: counts 4 to 6 cannot be clicked afterwards.
    clickRadio(digitsBefore);
    clickRadio(9);
    QCOMPARE(checkedRadios(), markedWhileMultiplying);
    for (int n : {4, 5, 6})
        QVERIFY(!radio(n)->isEnabled());
    for (int n : {1, 2, 3})
        QVERIFY(radio(n)->isEnabled());
    // A greyed-out choice cannot be clicked.
    clickRadio(6);
    QCOMPARE(checkedRadios(), markedWhileMultiplying);

    clickRadio(otherOperation);
    for (int n : {4, 5, 6})
        QVERIFY(radio(n)->isEnabled());
    // Compares the first word only, the digit count, because the operation has just changed. In
    // the first row it is still 3.
    QCOMPARE(checkedRadios().section(QLatin1Char(' '), 0, 0),
             markedWhileMultiplying.section(QLatin1Char(' '), 0, 0));

    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    // The session must receive the corrected count and not the one clicked at the beginning.
    QCOMPARE(session().parameters().digits, markedWhileMultiplying.section(QLatin1Char(' '), 0, 0).toInt());
}

// A "*" that is marked when the window opens greys out the wide digit counts
// without any click.
void TestSettingsWindow::operationRuleWhenShown()
{
    // Sets the marks from code, "*" first, to reach a pair that clicks cannot produce, since radio
    // 5 is greyed out while "*" is marked.
    settingsUi().RadioButton9->setChecked(true);
    settingsUi().RadioButton5->setChecked(true);
    settingsDialog()->applyOperationRule();
    QCOMPARE(checkedRadios(), QStringLiteral("3 * 0"));
    QVERIFY(!settingsUi().RadioButton5->isEnabled());

    // Lifting the restriction only enables the radios; the digit count stays at 3.
    settingsUi().RadioButton8->setChecked(true);
    settingsDialog()->applyOperationRule();
    QVERIFY(settingsUi().RadioButton5->isEnabled());
    QCOMPARE(checkedRadios(), QStringLiteral("3 - 0"));
}

void TestSettingsWindow::groupsAreIndependent()
{
    openSettings();
    QCOMPARE(checkedRadios(), QStringLiteral("3 + 0"));
    // From here each click may change one word of the three: the mark moves within its own group
    // and the other two stay.
    clickRadio(2);
    QCOMPARE(checkedRadios(), QStringLiteral("2 + 0"));
    clickRadio(10);
    QCOMPARE(checkedRadios(), QStringLiteral("2 : 0"));
    clickRadio(16);
    QCOMPARE(checkedRadios(), QStringLiteral("2 : 10"));
    // A second choice in the same group replaces the first, so 10 gives way to 1.
    clickRadio(12);
    QCOMPARE(checkedRadios(), QStringLiteral("2 : 1"));
}

// clang-format off
void TestSettingsWindow::cancelLeavesTheDrillAlone_data()
{
    QTest::addColumn<bool>("cancelButton");
    QTest::newRow("Отмена") << true;
    QTest::newRow("close control") << false;
}
// clang-format on

void TestSettingsWindow::cancelLeavesTheDrillAlone()
{
    QFETCH(bool, cancelButton);
    // Saved before the dialog opens, to prove that the very same problem is still there
    // afterwards.
    const int x = session().problem().x, y = session().problem().y, z = session().problem().z;
    openSettings();
    // Five digits, "-" and 5 seconds: a choice different from the current one in every group, so
    // none of them can slip through unnoticed.
    clickRadio(5);
    clickRadio(8);
    clickRadio(15);
    if (cancelButton)
        QTest::mouseClick(settingsUi().Button2, Qt::LeftButton);
    else
        settingsDialog()->close();
    QVERIFY(!settingsDialog()->isVisible());
    QCOMPARE(session().parameters().digits, 3);
    QCOMPARE(int(session().parameters().operation), 1);
    QCOMPARE(session().parameters().hideDelay, 0);
    QCOMPARE((QList<int>{session().problem().x, session().problem().y, session().problem().z}),
             (QList<int>{x, y, z}));
    QVERIFY(!hideTimer()->isActive());
}

void TestSettingsWindow::resetStatistics()
{
    // Nothing to reset yet: the button is greyed out.
    QVERIFY(!settingsUi().Button3->isEnabled());
    // One wrong answer, six seconds and one right answer make all three statistics nonzero, so the
    // reset has something to clear in each.
    typeAnswer(QString::number(session().problem().z + 1));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QTest::mouseClick(mainUi().Button10, Qt::LeftButton);
    countSeconds(6);
    typeAnswer(QString::number(session().problem().z));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QCOMPARE(mainUi().LabelTm->text(), QStringLiteral("Время [сек]: 6    (на 1 пр.: 6 c.)"));

    openSettings();
    QVERIFY(settingsUi().Button3->isEnabled());
    const QString stateFile =
        QFile::decodeName(settingsDialog()->store().filePath(SettingsDialog::StateBlockName));
    // A file that cannot be opened gives "(none)", so a state file that is absent both before and
    // after the reset also compares equal.
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    // Read after the dialog has opened and before the click, so any difference would come from the
    // reset alone.
    const QByteArray stateBefore = bytesOf(stateFile);
    QTest::mouseClick(settingsUi().Button3, Qt::LeftButton);
    QVERIFY(settingsDialog()->isVisible());
    // Said where the user looks, since the statistics are under the
    // dialog; and the button greys out until there is something to reset.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Статистика обнулена"));
    QVERIFY(!settingsUi().Button3->isEnabled());
    // The reset is no choice: the state file stays as it was.
    QCOMPARE(bytesOf(stateFile), stateBefore);
    QCOMPARE((QList<int>{session().statistics().solved, session().statistics().errors,
                         session().statistics().seconds}),
             (QList<int>{0, 0, 0}));
    QCOMPARE(mainUi().LabelPr->text(), QStringLiteral("Примеров: 0"));
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 0"));
    QCOMPARE(mainUi().LabelTm->text(), QStringLiteral("Время [сек]: 0"));
    // The problem itself is untouched: still solved, still green.
    QVERIFY(session().isSolved());
    QCOMPARE(mainUi().Button12->palette().color(QPalette::Button), QColor(0xFF008000u));

    // Leaves by Button2, because Button1 would start a new problem itself; the next click on
    // Button12 does that instead.
    QTest::mouseClick(settingsUi().Button2, Qt::LeftButton);
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    countSeconds(2);
    typeAnswer(QString::number(session().problem().z));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QCOMPARE(mainUi().LabelPr->text(), QStringLiteral("Примеров: 1"));
    // Two seconds over one problem: the six seconds from before the reset do not come back.
    QCOMPARE(mainUi().LabelTm->text(), QStringLiteral("Время [сек]: 2    (на 1 пр.: 2 c.)"));
    QVERIFY(settingsUi().Button3->isEnabled());

    // The note is a window of its own, not a control of the form: "ОК" with
    // it still up stores the form's controls only, and they come back.
    openSettings();
    QTest::mouseClick(settingsUi().Button3, Qt::LeftButton);
    QTRY_VERIFY(QToolTip::isVisible());
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    // Read only after Button1, the step that stores the controls; the note was still visible at
    // that moment.
    const QByteArray stored = bytesOf(stateFile);
    QVERIFY2(!stored.contains("tooltip"), stored.constData());
    // Ends this set of windows so that the next setUp() has to restore from what was stored.
    fixture.tearDown();
    // A restore that met a member it does not know would say so here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("SaveStateHelper")));
    // The warning check must already be in force here, since it catches only messages issued after
    // it, up to the end of the test function.
    fixture.setUp();
    // Looks at the digit group alone: the restored window must again have three digits marked.
    QCOMPARE(markedRadio(1, 6), 3);
}

void TestSettingsWindow::delayZeroStopsHiding()
{
    openSettings();
    // Radio 12 is a delay of one second, which the wait below exceeds.
    clickRadio(12);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QVERIFY(hideTimer()->isActive());
    passTime(3000);
    QVERIFY(!mainUi().LabelX->isVisible());

    openSettings();
    // Radio 11 is a delay of 0. Confirming it starts a new problem, which brings the hidden
    // numbers back and leaves the timer stopped.
    clickRadio(11);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QVERIFY(mainUi().LabelX->isVisible());
    QVERIFY(!mainUi().ButtonVN->isVisible());
    QVERIFY(!hideTimer()->isActive());
    // Longer than the earlier one-second delay, so a countdown left over from it would have hidden
    // the numbers by now.
    passTime(1300);
    QVERIFY(mainUi().LabelX->isVisible());
}

// Supplies main() for this test program, with the QApplication that widgets need.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
