// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowsFixture.h"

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
    FormsFixture fixture;
};

namespace {

// The captions of the marked choices, in the window's order: "3 + 0".
QString checkedRadios()
{
    QStringList marked;
    for (int n = 1; n <= 16; ++n)
        if (radio(n)->isChecked())
            marked.append(radio(n)->text());
    return marked.join(QLatin1Char(' '));
}

} // namespace

void TestSettingsWindow::init()
{
    fixture.setUp();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void TestSettingsWindow::cleanup()
{
    fixture.tearDown();
}

// clang-format off
void TestSettingsWindow::okCopiesTheChoices_data()
{
    QTest::addColumn<int>("digitsRadio");
    QTest::addColumn<int>("operationRadio");
    QTest::addColumn<int>("delayRadio");
    QTest::addColumn<int>("countN");
    QTest::addColumn<int>("oper");
    QTest::addColumn<int>("tmVN");
    QTest::addColumn<QString>("sign");

    QTest::newRow("1 digit, -, 1 s") << 1 << 8 << 12 << 1 << 2 << 1 << "-";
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
    clickRadio(operationRadio);
    clickRadio(digitsRadio);
    clickRadio(delayRadio);
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);

    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form1->CountN, countN);
    QCOMPARE(Form1->Oper, oper);
    QCOMPARE(Form1->TmVN, tmVN);
    QCOMPARE(Form1->Label5->text(), sign);
    QCOMPARE(Form1->LabelX->text().size(), countN);
    QCOMPARE(Form1->TimerVN->isActive(), tmVN > 0);
}

void TestSettingsWindow::okWithoutChangesStartsANewProblem()
{
    typeAnswer(QString::number(Form1->Z));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QVERIFY(Form1->Verno);
    const int tm = Form1->Tm;
    openSettings();
    Form1->Timer1->Tag = 30; // seconds of a problem that "ОК" drops
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    QVERIFY(!Form1->Verno);
    QCOMPARE(Form1->Timer1->Tag, 0);
    QCOMPARE(Form1->Button12->text(), QStringLiteral("Дать ответ"));
    QCOMPARE(Form1->Tm, tm);
    QCOMPARE(Form1->Pr, 1);
}

// clang-format off
void TestSettingsWindow::operationRule_data()
{
    QTest::addColumn<int>("digitsBefore");
    QTest::addColumn<int>("otherOperation");
    QTest::addColumn<QString>("markedWhileMultiplying");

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
    QCOMPARE(checkedRadios().section(QLatin1Char(' '), 0, 0),
             markedWhileMultiplying.section(QLatin1Char(' '), 0, 0));

    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    QCOMPARE(Form1->CountN, markedWhileMultiplying.section(QLatin1Char(' '), 0, 0).toInt());
}

// A "*" that is marked when the window opens greys out the wide digit counts
// without any click.
void TestSettingsWindow::operationRuleWhenShown()
{
    Form2->RadioButton9->setChecked(true);
    Form2->RadioButton5->setChecked(true);
    Form2->ApplyOperationRule();
    QCOMPARE(checkedRadios(), QStringLiteral("3 * 0"));
    QVERIFY(!Form2->RadioButton5->isEnabled());

    Form2->RadioButton8->setChecked(true);
    Form2->ApplyOperationRule();
    QVERIFY(Form2->RadioButton5->isEnabled());
    QCOMPARE(checkedRadios(), QStringLiteral("3 - 0"));
}

void TestSettingsWindow::groupsAreIndependent()
{
    openSettings();
    QCOMPARE(checkedRadios(), QStringLiteral("3 + 0"));
    clickRadio(2);
    QCOMPARE(checkedRadios(), QStringLiteral("2 + 0"));
    clickRadio(10);
    QCOMPARE(checkedRadios(), QStringLiteral("2 : 0"));
    clickRadio(16);
    QCOMPARE(checkedRadios(), QStringLiteral("2 : 10"));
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
    const int x = Form1->X, y = Form1->Y, z = Form1->Z;
    openSettings();
    clickRadio(5);
    clickRadio(8);
    clickRadio(15);
    if (cancelButton)
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    else
        Form2->close();
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form1->CountN, 3);
    QCOMPARE(Form1->Oper, 1);
    QCOMPARE(Form1->TmVN, 0);
    QCOMPARE((QList<int>{Form1->X, Form1->Y, Form1->Z}), (QList<int>{x, y, z}));
    QVERIFY(!Form1->TimerVN->isActive());
}

void TestSettingsWindow::resetStatistics()
{
    typeAnswer(QString::number(Form1->Z + 1));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QTest::mouseClick(Form1->Button10, Qt::LeftButton);
    Form1->Timer1->Tag = 6;
    typeAnswer(QString::number(Form1->Z));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QCOMPARE(Form1->LabelTm->text(), QStringLiteral("Время [сек]: 6    (на 1 пр.: 6 c.)"));

    openSettings();
    QTest::mouseClick(Form2->Button3, Qt::LeftButton);
    QVERIFY(Form2->isVisible());
    QCOMPARE((QList<int>{Form1->Pr, Form1->Er, Form1->Tm}), (QList<int>{0, 0, 0}));
    QCOMPARE(Form1->LabelPr->text(), QStringLiteral("Примеров: 0"));
    QCOMPARE(Form1->LabelEr->text(), QStringLiteral("Ошибок: 0"));
    QCOMPARE(Form1->LabelTm->text(), QStringLiteral("Время [сек]: 0"));
    // The problem itself is untouched: still solved, still green.
    QVERIFY(Form1->Verno);
    QCOMPARE(Form1->Button12->palette().color(QPalette::Button), QColor(0xFF008000u));

    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    Form1->Timer1->Tag = 2;
    typeAnswer(QString::number(Form1->Z));
    QTest::mouseClick(Form1->Button12, Qt::LeftButton);
    QCOMPARE(Form1->LabelPr->text(), QStringLiteral("Примеров: 1"));
    QCOMPARE(Form1->LabelTm->text(), QStringLiteral("Время [сек]: 2    (на 1 пр.: 2 c.)"));
}

void TestSettingsWindow::delayZeroStopsHiding()
{
    openSettings();
    clickRadio(12);
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    QVERIFY(Form1->TimerVN->isActive());
    passTime(3000);
    QVERIFY(!Form1->LabelX->isVisible());

    openSettings();
    clickRadio(11);
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    QVERIFY(Form1->LabelX->isVisible());
    QVERIFY(!Form1->ButtonVN->isVisible());
    QVERIFY(!Form1->TimerVN->isActive());
    passTime(1300);
    QVERIFY(Form1->LabelX->isVisible());
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
