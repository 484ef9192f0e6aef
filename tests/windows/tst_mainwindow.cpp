// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowsFixture.h"

#include <QSignalSpy>
#include <QTimer>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithAProblem();
    void beginGameResetsTheProblem_data();
    void beginGameResetsTheProblem();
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

private:
    FormsFixture fixture;
};

namespace {

QColor buttonTint(const QPushButton *b)
{
    return b->palette().color(QPalette::Button);
}

QColor buttonFont(const QPushButton *b)
{
    return b->palette().color(QPalette::ButtonText);
}

} // namespace

void TestMainWindow::init()
{
    fixture.setUp();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestMainWindow::cleanup()
{
    fixture.tearDown();
}

void TestMainWindow::startsWithAProblem()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Цифролов"));
    // No display name: Qt would append it to the other windows' captions.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // The settings window's creation made the first three-digit addition.
    QCOMPARE(Form1->CountN, 3);
    QCOMPARE(Form1->Oper, 1);
    QCOMPARE(Form1->TmVN, 0);
    QCOMPARE(Form1->Label5->text(), QStringLiteral("+"));
    QCOMPARE(Form1->LabelX->text(), QString::number(Form1->X));
    QCOMPARE(Form1->LabelY->text(), QString::number(Form1->Y));
    QCOMPARE(Form1->LabelX->text().size(), 3);
    QCOMPARE(Form1->Z, Form1->X + Form1->Y);
    QVERIFY(Form1->Timer1->isActive());
    QVERIFY(!Form1->TimerVN->isActive());
    QVERIFY(!Form1->ButtonVN->isVisible());
    QCOMPARE(Form1->LabelPr->text(), QStringLiteral("Примеров: 0"));
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 0"));
    QCOMPARE(Form1->LabelTm->text(), QStringLiteral("Время [сек]: 0"));
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form3->isVisible());
}

// clang-format off
void TestMainWindow::beginGameResetsTheProblem_data()
{
    QTest::addColumn<int>("oper");
    QTest::addColumn<int>("countN");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<int>("digits");

    QTest::newRow("never set") << 0 << 0 << "+" << 3;
    QTest::newRow("one-digit subtraction") << 2 << 1 << "-" << 1;
    QTest::newRow("two-digit multiplication") << 3 << 2 << "*" << 2;
    QTest::newRow("six-digit division") << 4 << 6 << ":" << 6;
}
// clang-format on

// A solved problem with hidden numbers and a half-typed row: BeginGame puts
// every part of the problem back to the start, and leaves the statistics.
void TestMainWindow::beginGameResetsTheProblem()
{
    QFETCH(int, oper);
    QFETCH(int, countN);
    QFETCH(QString, sign);
    QFETCH(int, digits);

    typeAnswer(QString::number(Form1->Z + 1));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QCOMPARE(Form1->NeVrSTR, QString::number(Form1->Z + 1));
    QTest::mouseClick(Form1->Button10, Qt::LeftButton);
    typeAnswer(QString::number(Form1->Z));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QVERIFY(Form1->Verno);
    Form1->TimerVNTimer();
    typeAnswer(QStringLiteral("5"));
    QVERIFY(!Form1->LabelX->isVisible());
    QVERIFY(Form1->ButtonVN->isVisible());

    Form1->Oper = oper;
    Form1->CountN = countN;
    Form1->BeginGame();

    QCOMPARE(Form1->Oper, oper); // 0 is read as addition, not written back
    QCOMPARE(Form1->CountN, countN);
    QVERIFY(!Form1->Verno);
    QVERIFY(Form1->NeVrSTR.isEmpty());
    QVERIFY(Form1->LabelZ->text().isEmpty());
    QCOMPARE(Form1->Label5->text(), sign);
    QCOMPARE(Form1->LabelX->text(), QString::number(Form1->X));
    QCOMPARE(Form1->LabelY->text(), QString::number(Form1->Y));
    QCOMPARE(Form1->LabelX->text().size(), digits);
    QVERIFY(Form1->LabelX->isVisible());
    QVERIFY(Form1->LabelY->isVisible());
    QVERIFY(!Form1->ButtonVN->isVisible());
    QCOMPARE(Form1->Button12->text(), QStringLiteral("Дать ответ"));
    QCOMPARE(buttonTint(Form1->Button12), QColor(0xFFFFFF00u));
    QCOMPARE(buttonFont(Form1->Button12), QColor(0xFF000000u));
    QCOMPARE(Form1->Timer1->Tag, 0);
    QVERIFY(Form1->Timer1->isActive());
    QVERIFY(Form1->TimerEn);
    QCOMPARE(Form1->Pr, 1);
    QCOMPARE(Form1->Er, 1);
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
    Form1->TmVN = tmVN;
    Form1->BeginGame();
    QCOMPARE(Form1->TimerVN->isActive(), tmVN > 0);
    if (tmVN > 0)
        QCOMPARE(Form1->TimerVN->interval(), tmVN * 1000);
}

void TestMainWindow::numbersVanishAndComeBack()
{
    Form1->TmVN = 1;
    Form1->BeginGame();
    QVERIFY(Form1->LabelX->isVisible());
    passTime(3000);
    QVERIFY(!Form1->LabelX->isVisible());
    QVERIFY(!Form1->LabelY->isVisible());
    QVERIFY(Form1->ButtonVN->isVisible());
    QVERIFY(!Form1->TimerVN->isActive());
    // The sign, the "=" and the answer row never go.
    QVERIFY(Form1->Label5->isVisible());
    QVERIFY(Form1->Label6->isVisible());
    QVERIFY(Form1->LabelZ->isVisible());

    QTest::mouseClick(Form1->ButtonVN, Qt::LeftButton);
    QVERIFY(Form1->LabelX->isVisible());
    QVERIFY(Form1->LabelY->isVisible());
    QVERIFY(!Form1->ButtonVN->isVisible());
    QVERIFY(Form1->TimerVN->isActive());
    passTime(3000);
    QVERIFY(!Form1->LabelX->isVisible());

    // A new problem shows its numbers even while they were hidden.
    Form1->BeginGame();
    QVERIFY(Form1->LabelX->isVisible());
    QVERIFY(!Form1->ButtonVN->isVisible());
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
        typeAnswer(QString::number(Form1->Z));
        QTest::mouseClick(Form1->Button12, Qt::LeftButton);
        QVERIFY(!Form1->Timer1->isActive());
    }
    sendActivation(Form1, QEvent::WindowDeactivate);
    QVERIFY(!Form1->Timer1->isActive());
    QCOMPARE(Form1->TimerEn, !solved);
    sendActivation(Form1, QEvent::WindowActivate);
    QCOMPARE(Form1->Timer1->isActive(), !solved);
}

void TestMainWindow::clockCountsOnlyWhileActive()
{
    Form1->BeginGame();
    passTime(1000);
    QCOMPARE(Form1->Timer1->Tag, 1);
    sendActivation(Form1, QEvent::WindowDeactivate);
    passTime(1300);
    QCOMPARE(Form1->Timer1->Tag, 1);
    sendActivation(Form1, QEvent::WindowActivate);
    passTime(1000);
    QCOMPARE(Form1->Timer1->Tag, 2);
}

// The real window system path: the settings window comes to the front, the
// main window is deactivated and its clock stops.
void TestMainWindow::settingsWindowTakesTheFocusAndStopsTheClock()
{
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QVERIFY(Form1->Timer1->isActive());
    QTest::mouseClick(Form1->Button14, Qt::LeftButton);
    QVERIFY(Form2->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(Form2));
    QTRY_VERIFY(!Form1->Timer1->isActive());
    QVERIFY(Form1->TimerEn);
    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    QVERIFY(!Form2->isVisible());
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTRY_VERIFY(Form1->Timer1->isActive());
}

void TestMainWindow::keypadEditsTheAnswerRow()
{
    typeAnswer(QStringLiteral("12345678"));
    QCOMPARE(Form1->LabelZ->text(), QStringLiteral("1234567"));
    QTest::mouseClick(Form1->Button11, Qt::LeftButton);
    QCOMPARE(Form1->LabelZ->text(), QStringLiteral("123456"));
    QTest::mouseClick(Form1->Button10, Qt::LeftButton);
    QCOMPARE(Form1->LabelZ->text(), QString());
    QTest::mouseClick(Form1->Button11, Qt::LeftButton);
    QCOMPARE(Form1->LabelZ->text(), QString());
    typeAnswer(QStringLiteral("0"));
    QCOMPARE(Form1->LabelZ->text(), QStringLiteral("0"));
}

void TestMainWindow::keyboardDoesNotTypeDigits()
{
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::keyClicks(Form1, QStringLiteral("4207"));
    QTest::keyClick(Form1, Qt::Key_Backspace);
    QCOMPARE(Form1->LabelZ->text(), QString());
}

void TestMainWindow::rightAnswer()
{
    Form1->Timer1->Tag = 4;
    typeAnswer(QStringLiteral("00") + QString::number(Form1->Z));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QVERIFY(Form1->Verno);
    QCOMPARE(Form1->Button12->text(), QStringLiteral("ВЕРНО! Следующий."));
    QCOMPARE(buttonTint(Form1->Button12), QColor(0xFF008000u));
    QCOMPARE(buttonFont(Form1->Button12), QColor(0xFF006400u));
    QCOMPARE(Form1->LabelPr->text(), QStringLiteral("Примеров: 1"));
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 0"));
    QCOMPARE(Form1->LabelTm->text(), QStringLiteral("Время [сек]: 4    (на 1 пр.: 4 c.)"));
    QVERIFY(!Form1->Timer1->isActive());
    QVERIFY(Form1->TimerEn);
}

void TestMainWindow::wrongAnswers()
{
    const QString wrongA = QString::number(Form1->Z + 1);
    const QString wrongB = QString::number(Form1->Z + 2);
    auto submit = [](const QString &answer) {
        QTest::mouseClick(Form1->Button10, Qt::LeftButton);
        typeAnswer(answer);
        QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    };
    submit(wrongA);
    QCOMPARE(Form1->Button12->text(), QStringLiteral("Ошибка! Введите верный ответ."));
    QCOMPARE(buttonTint(Form1->Button12), QColor(0xFFFF0000u));
    QCOMPARE(buttonFont(Form1->Button12), QColor(0xFF8B0000u));
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 1"));
    submit(wrongA);
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 1"));
    submit(wrongB);
    submit(wrongA);
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 3"));
    QVERIFY(Form1->Timer1->isActive()); // the clock keeps running after a wrong answer

    submit(QString::number(Form1->Z));
    QCOMPARE(buttonTint(Form1->Button12), QColor(0xFF008000u));
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 3"));
    QCOMPARE(Form1->LabelPr->text(), QStringLiteral("Примеров: 1"));
}

void TestMainWindow::nextProblemAfterRightAnswer()
{
    typeAnswer(QString::number(Form1->Z));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    typeAnswer(QStringLiteral("99")); // keys still edit the row of a solved problem
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QVERIFY(!Form1->Verno);
    QCOMPARE(Form1->LabelZ->text(), QString());
    QCOMPARE(buttonTint(Form1->Button12), QColor(0xFFFFFF00u));
    const int x = Form1->X;
    const int y = Form1->Y;
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QCOMPARE(Form1->X, x);
    QCOMPARE(Form1->Y, y);
    QCOMPARE(Form1->Button12->text(), QStringLiteral("Дать ответ"));
    QCOMPARE(Form1->LabelPr->text(), QStringLiteral("Примеров: 1"));
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 0"));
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
    QTest::mouseClick(Form1->Button14, Qt::LeftButton);
    QTest::mouseClick(Form1->ButtonHelp, Qt::LeftButton);
    QVERIFY(Form2->isVisible());
    QVERIFY(Form3->isVisible());

    bool timedOut = false;
    QTimer::singleShot(0, Form1, [exitButton] {
        if (exitButton)
            QTest::mouseClick(Form1->ButtonExit, Qt::LeftButton);
        else
            Form1->close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!timedOut);
    QVERIFY(!Form1->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
