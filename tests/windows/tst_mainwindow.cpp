// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowsFixture.h"

#include <QSignalSpy>
#include <QTimer>

// Drives the main window through mouse clicks, key presses and activation events, then reads the
// outcome from its labels, its timers and session(). Each test, and each row of a table-driven
// one, runs between init() and cleanup(), so it begins with a newly set up fixture and an exposed
// window. A slot ending in _data fills the table that the slot of the same name fetches by column
// name. Answers are worked out from the current problem's z, so no test depends on particular
// operands. Two tests run the real event loop and judge the program's end by its exit code.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithAProblem();
    void newProblemResetsTheProblem_data();
    void newProblemResetsTheProblem();
    void hideDelay_data();
    void hideDelay();
    void numbersVanishAndComeBack();
    void activationPausesTheClock_data();
    void activationPausesTheClock();
    void clockCountsOnlyWhileActive();
    void settingsWindowTakesTheFocusAndStopsTheClock();
    void keypadEditsTheAnswerRow();
    void keyboardDoesNotTypeDigits();
    void rightAnswer();
    void wrongAnswers();
    void nextProblemAfterRightAnswer();
    void closingEndsTheProgram_data();
    void closingEndsTheProgram();
    void desktopShortcuts_data();
    void desktopShortcuts();

private:
    // Lives as long as the test object; init() and cleanup() renew its contents around each run.
    WindowsFixture fixture;
};

namespace {

// Reads the colour from the button's palette, so the tests compare the colour that was assigned
// and not painted pixels, which a style may shade.
QColor buttonTint(const QPushButton *b)
{
    return b->palette().color(QPalette::Button);
}

QColor buttonFont(const QPushButton *b)
{
    return b->palette().color(QPalette::ButtonText);
}

} // namespace

// Exposure is awaited because show() returns before the window system has put the window up. If
// this check fails, Qt Test skips the test function for that run.
void TestMainWindow::init()
{
    fixture.setUp();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TestMainWindow::cleanup()
{
    fixture.tearDown();
}

// Nothing is clicked here: the values checked are those that setting up and showing the window
// leave behind.
void TestMainWindow::startsWithAProblem()
{
    QCOMPARE(mainWindow()->windowTitle(), QStringLiteral("Цифролов"));
    // No display name: Qt would append it to the other windows' captions.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // The settings window's creation made the first three-digit addition.
    QCOMPARE(session().parameters().digits, 3);
    // The cast compares the enum by number; 1 is addition, which the "+" below confirms.
    QCOMPARE(int(session().parameters().operation), 1);
    QCOMPARE(session().parameters().hideDelay, 0);
    QCOMPARE(mainUi().Label5->text(), QStringLiteral("+"));
    QCOMPARE(mainUi().LabelX->text(), QString::number(session().problem().x));
    QCOMPARE(mainUi().LabelY->text(), QString::number(session().problem().y));
    QCOMPARE(mainUi().LabelX->text().size(), 3);
    QCOMPARE(session().problem().z, session().problem().x + session().problem().y);
    QVERIFY(secondsTimer()->isActive());
    // With a hide delay of 0 the hide timer stays idle, so the numbers remain and ButtonVN has
    // nothing to bring back.
    QVERIFY(!hideTimer()->isActive());
    QVERIFY(!mainUi().ButtonVN->isVisible());
    QCOMPARE(mainUi().LabelPr->text(), QStringLiteral("Примеров: 0"));
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 0"));
    QCOMPARE(mainUi().LabelTm->text(), QStringLiteral("Время [сек]: 0"));
    QVERIFY(!settingsDialog()->isVisible());
    QVERIFY(!helpWindow()->isVisible());
}

// clang-format off
void TestMainWindow::newProblemResetsTheProblem_data()
{
    // The first two columns are passed to setParameters(); the last two are what the window must
    // show for them.
    QTest::addColumn<int>("oper");
    QTest::addColumn<int>("countN");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<int>("digits");

    // Both parameters are 0, yet the problem comes out as a three-digit addition. The parameters
    // themselves must still read 0 afterwards.
    QTest::newRow("never set") << 0 << 0 << "+" << 3;
    QTest::newRow("one-digit subtraction") << 2 << 1 << "-" << 1;
    QTest::newRow("two-digit multiplication") << 3 << 2 << "*" << 2;
    QTest::newRow("six-digit division") << 4 << 6 << ":" << 6;
}
// clang-format on

// A solved problem with hidden numbers and a half-typed row: a new problem
// puts every part of the problem back to the start, and leaves the statistics.
void TestMainWindow::newProblemResetsTheProblem()
{
    QFETCH(int, oper);
    QFETCH(int, countN);
    QFETCH(QString, sign);
    QFETCH(int, digits);

    // z + 1 is wrong whatever the operands are. It leaves one counted error and a remembered wrong
    // answer for newProblem() to deal with.
    typeAnswer(QString::number(session().problem().z + 1));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QCOMPARE(session().lastWrongAnswer(), QString::number(session().problem().z + 1));
    // Typed digits are appended to the row, so it has to be cleared before the right answer goes
    // in.
    QTest::mouseClick(mainUi().Button10, Qt::LeftButton);
    typeAnswer(QString::number(session().problem().z));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QVERIFY(session().isSolved());
    // Puts the window into the hidden state without a hide delay having been set, which the two
    // checks below confirm.
    hideOperandsNow();
    typeAnswer(QStringLiteral("5"));
    QVERIFY(!mainUi().LabelX->isVisible());
    QVERIFY(mainUi().ButtonVN->isVisible());

    // The fields go in as digits, operation, hide delay. The delay is carried over, so only the
    // two fetched values change.
    session().setParameters({countN, drill::Operation(oper), session().parameters().hideDelay});
    session().newProblem();

    QCOMPARE(int(session().parameters().operation), oper); // 0 is read as addition, not written back
    QCOMPARE(session().parameters().digits, countN);
    QVERIFY(!session().isSolved());
    QVERIFY(session().lastWrongAnswer().isEmpty());
    QVERIFY(mainUi().LabelZ->text().isEmpty());
    QCOMPARE(mainUi().Label5->text(), sign);
    QCOMPARE(mainUi().LabelX->text(), QString::number(session().problem().x));
    QCOMPARE(mainUi().LabelY->text(), QString::number(session().problem().y));
    // Compared with digits and not countN, since the "never set" row has countN 0 but shows
    // three-digit operands.
    QCOMPARE(mainUi().LabelX->text().size(), digits);
    QVERIFY(mainUi().LabelX->isVisible());
    QVERIFY(mainUi().LabelY->isVisible());
    QVERIFY(!mainUi().ButtonVN->isVisible());
    QCOMPARE(mainUi().Button12->text(), QStringLiteral("Дать ответ"));
    QCOMPARE(buttonTint(mainUi().Button12), QColor(0xFFFFFF00u));
    QCOMPARE(buttonFont(mainUi().Button12), QColor(0xFF000000u));
    QCOMPARE(session().secondsOnProblem(), 0);
    QVERIFY(secondsTimer()->isActive());
    QVERIFY(mainWindow()->resumesClock());
    // These are the one right and the one wrong answer given above: newProblem() must not count
    // the dropped problem or clear the totals.
    QCOMPARE(session().statistics().solved, 1);
    QCOMPARE(session().statistics().errors, 1);
}

// clang-format off
void TestMainWindow::hideDelay_data()
{
    QTest::addColumn<int>("tmVN");
    QTest::newRow("never") << 0;
    QTest::newRow("1 s") << 1;
    QTest::newRow("10 s") << 10;
}
// clang-format on

void TestMainWindow::hideDelay()
{
    QFETCH(int, tmVN);
    setHideDelay(tmVN);
    session().newProblem();
    // Zero means that the numbers never hide, so the timer must be stopped. Otherwise seconds
    // become milliseconds: 10 gives an interval of 10000.
    QCOMPARE(hideTimer()->isActive(), tmVN > 0);
    if (tmVN > 0)
        QCOMPARE(hideTimer()->interval(), tmVN * 1000);
}

void TestMainWindow::numbersVanishAndComeBack()
{
    setHideDelay(1);
    session().newProblem();
    QVERIFY(mainUi().LabelX->isVisible());
    // Waits well beyond the one-second delay, so a late timer event does not fail the check.
    passTime(3000);
    QVERIFY(!mainUi().LabelX->isVisible());
    QVERIFY(!mainUi().LabelY->isVisible());
    QVERIFY(mainUi().ButtonVN->isVisible());
    // The countdown does not repeat by itself: it stays stopped until the numbers are shown again.
    QVERIFY(!hideTimer()->isActive());
    // The sign, the "=" and the answer row never go.
    QVERIFY(mainUi().Label5->isVisible());
    QVERIFY(mainUi().Label6->isVisible());
    QVERIFY(mainUi().LabelZ->isVisible());

    // Bringing the numbers back also starts a new countdown, so they vanish a second time without
    // a new problem.
    QTest::mouseClick(mainUi().ButtonVN, Qt::LeftButton);
    QVERIFY(mainUi().LabelX->isVisible());
    QVERIFY(mainUi().LabelY->isVisible());
    QVERIFY(!mainUi().ButtonVN->isVisible());
    QVERIFY(hideTimer()->isActive());
    passTime(3000);
    QVERIFY(!mainUi().LabelX->isVisible());

    // A new problem shows its numbers even while they were hidden.
    session().newProblem();
    QVERIFY(mainUi().LabelX->isVisible());
    QVERIFY(!mainUi().ButtonVN->isVisible());
}

// clang-format off
void TestMainWindow::activationPausesTheClock_data()
{
    QTest::addColumn<bool>("solved");
    QTest::newRow("unsolved problem") << false;
    QTest::newRow("solved problem") << true;
}
// clang-format on

void TestMainWindow::activationPausesTheClock()
{
    QFETCH(bool, solved);
    if (solved) {
        // A right answer stops the clock before the window loses activation, and that is the state
        // which must survive the round trip.
        typeAnswer(QString::number(session().problem().z));
        QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
        QVERIFY(!secondsTimer()->isActive());
    }
    // The event is sent to the window directly, so the result does not depend on how the desktop
    // hands out focus.
    sendActivation(mainWindow(), QEvent::WindowDeactivate);
    QVERIFY(!secondsTimer()->isActive());
    // After deactivation resumesClock() tells whether the clock was running. An unsolved problem
    // gives true and the clock restarts on activation; a solved one gives false and it stays
    // stopped.
    QCOMPARE(mainWindow()->resumesClock(), !solved);
    sendActivation(mainWindow(), QEvent::WindowActivate);
    QCOMPARE(secondsTimer()->isActive(), !solved);
}

void TestMainWindow::clockCountsOnlyWhileActive()
{
    // Starts the count of seconds from zero, whatever time passed while the window was being
    // shown.
    session().newProblem();
    passTime(1000);
    QCOMPARE(session().secondsOnProblem(), 1);
    sendActivation(mainWindow(), QEvent::WindowDeactivate);
    // Longer than one tick, so a clock that was still running would have reached 2 by now.
    passTime(1300);
    QCOMPARE(session().secondsOnProblem(), 1);
    sendActivation(mainWindow(), QEvent::WindowActivate);
    // Time spent inactive is not made up: one second before the pause and one after it give 2, not
    // 3.
    passTime(1000);
    QCOMPARE(session().secondsOnProblem(), 2);
}

// The real window system path: the settings window comes to the front, the
// main window is deactivated and its clock stops.
void TestMainWindow::settingsWindowTakesTheFocusAndStopsTheClock()
{
    mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    QVERIFY(secondsTimer()->isActive());
    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QVERIFY(settingsDialog()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(settingsDialog()));
    // Retried because the main window may handle its deactivation slightly after the settings
    // window has become active.
    QTRY_VERIFY(!secondsTimer()->isActive());
    QVERIFY(mainWindow()->resumesClock());
    // Button2 closes the settings without starting a new problem. Button1 would start one, and
    // with it the clock, which would hide a failure to resume.
    QTest::mouseClick(settingsUi().Button2, Qt::LeftButton);
    QVERIFY(!settingsDialog()->isVisible());
    mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    QTRY_VERIFY(secondsTimer()->isActive());
}

void TestMainWindow::keypadEditsTheAnswerRow()
{
    // The row holds at most seven digits, so the eighth key press is ignored and the first seven
    // stay.
    typeAnswer(QStringLiteral("12345678"));
    QCOMPARE(mainUi().LabelZ->text(), QStringLiteral("1234567"));
    // Button11 removes the last digit, and Button10 empties the whole row.
    QTest::mouseClick(mainUi().Button11, Qt::LeftButton);
    QCOMPARE(mainUi().LabelZ->text(), QStringLiteral("123456"));
    QTest::mouseClick(mainUi().Button10, Qt::LeftButton);
    QCOMPARE(mainUi().LabelZ->text(), QString());
    // Deleting from an empty row must leave it empty.
    QTest::mouseClick(mainUi().Button11, Qt::LeftButton);
    QCOMPARE(mainUi().LabelZ->text(), QString());
    typeAnswer(QStringLiteral("0"));
    QCOMPARE(mainUi().LabelZ->text(), QStringLiteral("0"));
}

void TestMainWindow::keyboardDoesNotTypeDigits()
{
    // The window is made active first, so an empty row cannot be put down to missing focus.
    mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    QTest::keyClicks(mainWindow(), QStringLiteral("4207"));
    QTest::keyClick(mainWindow(), Qt::Key_Backspace);
    QCOMPARE(mainUi().LabelZ->text(), QString());
}

void TestMainWindow::rightAnswer()
{
    countSeconds(4);
    // Leading zeros do not make an answer wrong: for 579 the row reads "00579". A sum of two
    // three-digit numbers has at most four digits, so the zeros still fit into the seven places.
    typeAnswer(QStringLiteral("00") + QString::number(session().problem().z));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QVERIFY(session().isSolved());
    QCOMPARE(mainUi().Button12->text(), QStringLiteral("ВЕРНО! Следующий."));
    QCOMPARE(buttonTint(mainUi().Button12), QColor(0xFF008000u));
    QCOMPARE(buttonFont(mainUi().Button12), QColor(0xFF006400u));
    QCOMPARE(mainUi().LabelPr->text(), QStringLiteral("Примеров: 1"));
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 0"));
    // The second figure is the average, here 4 seconds over 1 solved problem.
    QCOMPARE(mainUi().LabelTm->text(), QStringLiteral("Время [сек]: 4    (на 1 пр.: 4 c.)"));
    QVERIFY(!secondsTimer()->isActive());
    // The clock is stopped, but the flag is still true: it changes on deactivation, as
    // activationPausesTheClock() shows, and not on solving.
    QVERIFY(mainWindow()->resumesClock());
}

void TestMainWindow::wrongAnswers()
{
    // Two different wrong answers are needed to tell a repeated mistake from a new one.
    const QString wrongA = QString::number(session().problem().z + 1);
    const QString wrongB = QString::number(session().problem().z + 2);
    // Clears the row before typing, or each answer would be appended to the one before it.
    auto submit = [](const QString &answer) {
        QTest::mouseClick(mainUi().Button10, Qt::LeftButton);
        typeAnswer(answer);
        QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    };
    submit(wrongA);
    QCOMPARE(mainUi().Button12->text(), QStringLiteral("Ошибка! Введите верный ответ."));
    QCOMPARE(buttonTint(mainUi().Button12), QColor(0xFFFF0000u));
    QCOMPARE(buttonFont(mainUi().Button12), QColor(0xFF8B0000u));
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 1"));
    // The same wrong answer twice in a row counts once, so pressing the button again costs
    // nothing.
    submit(wrongA);
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 1"));
    submit(wrongB);
    // Only the latest wrong answer is remembered. The sequence A, A, B, A therefore gives 1, 1, 2
    // and 3 errors: the last A counts again because B came between.
    submit(wrongA);
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 3"));
    QVERIFY(secondsTimer()->isActive()); // the clock keeps running after a wrong answer

    // The right answer turns the button green and adds a solved problem; the errors made on the
    // way remain.
    submit(QString::number(session().problem().z));
    QCOMPARE(buttonTint(mainUi().Button12), QColor(0xFF008000u));
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 3"));
    QCOMPARE(mainUi().LabelPr->text(), QStringLiteral("Примеров: 1"));
}

void TestMainWindow::nextProblemAfterRightAnswer()
{
    typeAnswer(QString::number(session().problem().z));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    typeAnswer(QStringLiteral("99")); // keys still edit the row of a solved problem
    // On a solved problem this button moves on instead of judging the row, so "99" is dropped and
    // adds no error.
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QVERIFY(!session().isSolved());
    QCOMPARE(mainUi().LabelZ->text(), QString());
    QCOMPARE(buttonTint(mainUi().Button12), QColor(0xFFFFFF00u));
    // Taken after the move, so the next click can be shown to leave the new problem in place.
    const int x = session().problem().x;
    const int y = session().problem().y;
    // Submitting an empty row does nothing: the same operands, no error and the button's neutral
    // caption.
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QCOMPARE(session().problem().x, x);
    QCOMPARE(session().problem().y, y);
    QCOMPARE(mainUi().Button12->text(), QStringLiteral("Дать ответ"));
    QCOMPARE(mainUi().LabelPr->text(), QStringLiteral("Примеров: 1"));
    QCOMPARE(mainUi().LabelEr->text(), QStringLiteral("Ошибок: 0"));
}

// clang-format off
void TestMainWindow::closingEndsTheProgram_data()
{
    QTest::addColumn<bool>("exitButton");
    QTest::newRow("выход") << true;
    QTest::newRow("close control") << false;
}
// clang-format on

void TestMainWindow::closingEndsTheProgram()
{
    QFETCH(bool, exitButton);
    // Both other windows are opened first, because the program must end with the main window even
    // while they are still visible.
    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QTest::mouseClick(mainUi().ButtonHelp, Qt::LeftButton);
    QVERIFY(settingsDialog()->isVisible());
    QVERIFY(helpWindow()->isVisible());

    bool timedOut = false;
    // Queued so that it runs inside exec(): quitting has no effect before the event loop has
    // started.
    QTimer::singleShot(0, mainWindow(), [exitButton] {
        if (exitButton)
            QTest::mouseClick(mainUi().ButtonExit, Qt::LeftButton);
        else
            mainWindow()->close();
    });
    // Keeps a loop that never ends from hanging the test run. After five seconds it leaves with
    // code 1, which fails the comparison with 0.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    // Tells an exit by the guard from one by the window.
    QVERIFY(!timedOut);
    QVERIFY(!mainWindow()->isVisible());
}

// clang-format off
void TestMainWindow::desktopShortcuts_data()
{
    // The key, the window it is pressed in (1 main, 2 settings, 3 help), the
    // button it stands for and what it must do.
    QTest::addColumn<QKeySequence>("keys");
    // The test passes this number to form(), so the two must use the same numbering.
    QTest::addColumn<int>("pressedIn");
    QTest::addColumn<QString>("button");
    // "quit" expects the loop to end, "help" expects form 3 to be visible, and other text is
    // treated as the settings, form 2.
    QTest::addColumn<QString>("effect");
    QTest::newRow("F1 opens the help") << QKeySequence(Qt::Key_F1) << 1 << QStringLiteral("ButtonHelp")
                                       << QStringLiteral("help");
    QTest::newRow("Ctrl+, opens the settings") << QKeySequence(Qt::CTRL | Qt::Key_Comma) << 1
                                               << QStringLiteral("Button14") << QStringLiteral("settings");
    QTest::newRow("F1 from the settings") << QKeySequence(Qt::Key_F1) << 2 << QStringLiteral("ButtonHelp")
                                          << QStringLiteral("help");
    QTest::newRow("Ctrl+Q quits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << 1 << QStringLiteral("ButtonExit")
                                  << QStringLiteral("quit");
    QTest::newRow("Ctrl+Q quits from the help") << QKeySequence(Qt::CTRL | Qt::Key_Q) << 3
                                                << QStringLiteral("ButtonExit") << QStringLiteral("quit");
}
// clang-format on

void TestMainWindow::desktopShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(int, pressedIn);
    QFETCH(QString, button);
    QFETCH(QString, effect);
    // Each key is named in its button's tool tip.
    const auto *b = mainWindow()->findChild<QPushButton *>(button);
    // Checked before the tool tip is read: a misspelt button name in the table would otherwise
    // dereference null.
    QVERIFY(b);
    // The key is written the way the platform shows it, in parentheses at the very end, such as
    // "(F1)".
    QVERIFY2(b->toolTip().endsWith(QStringLiteral("(%1)").arg(keys.toString(QKeySequence::NativeText))),
             qPrintable(b->toolTip()));

    QWidget *window = form(pressedIn);
    // The settings and help windows start hidden, so they must be shown and active before a
    // shortcut can be pressed in them.
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    bool quit = false;
    // The keys are sent from inside the loop. The references captured here stay valid because
    // exec() does not return to this function until the loop ends.
    QTimer::singleShot(0, window, [&] {
        QTest::keySequence(window, keys);
        // If the shortcut does not quit, this ends the loop after half a second with 7, a code
        // that cannot be mistaken for the 0 of a normal quit.
        QTimer::singleShot(500, [] { QCoreApplication::exit(7); });
    });
    quit = QApplication::exec() == 0;
    if (effect == QLatin1String("quit")) {
        QVERIFY(quit);
        QVERIFY(!mainWindow()->isVisible());
    } else {
        // Guards against a shortcut that opens its window but also ends the program.
        QVERIFY(!quit);
        QVERIFY((effect == QLatin1String("help") ? form(3) : form(2))->isVisible());
    }
}

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
