// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillCore.h"

#include <QTest>

using namespace drill;

Q_DECLARE_METATYPE(drill::AnswerState)

namespace {

// Plays a sequence of clicks against the core the way the main window wires
// it: digit keys, "X", "<", the answer button "=", "N" for a new problem made
// by the settings' "ОК", "R" for "Сброс статистики", and "tS" for S seconds
// counted on the current problem's clock. The answer button and the reset
// go through the very functions the window calls; the button's state
// follows their verdict as it does on the window, and the labels are read
// from the fields with the window's texts.
struct Session
{
    int z = 0;
    QString row;
    int seconds = 0;
    bool clockRunning = true;
    // The window's Verno, NeVrSTR, Pr, Er, Tm.
    bool solved = false;
    QString lastWrong;
    int problems = 0;
    int errors = 0;
    int totalSeconds = 0;
    AnswerState look = AnswerState::Waiting;

    AnswerFields fields() { return {solved, lastWrong, problems, errors, totalSeconds}; }

    void newProblem()
    {
        row.clear();
        seconds = 0;
        clockRunning = true;
        solved = false;
        lastWrong.clear();
        look = AnswerState::Waiting;
    }

    void click(const QString &key)
    {
        if (key.size() == 1 && key.at(0).isDigit()) {
            row = appendDigit(row, key);
        } else if (key == u"X") {
            row.clear();
        } else if (key == u"<") {
            row = deleteLastDigit(row);
        } else if (key == u"N") {
            newProblem();
        } else if (key == u"R") {
            resetStatistics(fields());
        } else if (key.startsWith(u't')) {
            if (clockRunning)
                seconds += key.mid(1).toInt();
        } else if (key == u"=") {
            switch (answer(fields(), row, z, seconds)) {
            case Verdict::NextProblem:
                newProblem();
                break;
            case Verdict::Right:
                clockRunning = false;
                look = AnswerState::Right;
                break;
            case Verdict::Wrong:
                look = AnswerState::Wrong;
                break;
            case Verdict::Ignored:
            case Verdict::RepeatedWrong:
                break;
            }
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown key ") + key));
        }
    }
};

} // namespace

class TestAnswer : public QObject
{
    Q_OBJECT

private slots:
    void clickSequences_data();
    void clickSequences();
    void judgeTrimmedText_data();
    void judgeTrimmedText();
    void looks();
};

// clang-format off
void TestAnswer::clickSequences_data()
{
    QTest::addColumn<int>("z");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("pr");
    QTest::addColumn<int>("er");
    QTest::addColumn<int>("tm");
    QTest::addColumn<QString>("tmLabel");
    QTest::addColumn<AnswerState>("look");

    const QString shortTime = QStringLiteral("Время [сек]: 0");

    QTest::newRow("seven digits at most") << 5 << "1 2 3 4 5 6 7 8 9" << "1234567" << 0 << 0 << 0
                                          << shortTime << AnswerState::Waiting;
    QTest::newRow("delete-last on an empty row") << 5 << "< 4 < <" << "" << 0 << 0 << 0
                                                 << shortTime << AnswerState::Waiting;
    QTest::newRow("clear then type") << 5 << "1 2 X 3" << "3" << 0 << 0 << 0 << shortTime
                                     << AnswerState::Waiting;
    QTest::newRow("empty submit changes nothing") << 5 << "t3 =" << "" << 0 << 0 << 0 << shortTime
                                                  << AnswerState::Waiting;
    QTest::newRow("leading zeros are right") << 12 << "t7 0 0 1 2 =" << "0012" << 1 << 0 << 7
                                             << "Время [сек]: 7    (на 1 пр.: 7 c.)"
                                             << AnswerState::Right;
    QTest::newRow("same wrong answer twice counts once")
        << 12 << "1 3 = =" << "13" << 0 << 1 << 0 << shortTime << AnswerState::Wrong;
    QTest::newRow("wrong A, wrong B, wrong A counts three")
        << 12 << "1 3 = < 4 = < 3 =" << "13" << 0 << 3 << 0 << shortTime << AnswerState::Wrong;
    QTest::newRow("07 and 7 are different wrong texts")
        << 12 << "0 7 = < < 7 =" << "7" << 0 << 2 << 0 << shortTime << AnswerState::Wrong;
    QTest::newRow("right after wrong keeps the error")
        << 12 << "t2 1 3 = < t1 2 =" << "12" << 1 << 1 << 3
        << "Время [сек]: 3    (на 1 пр.: 3 c.)" << AnswerState::Right;
    QTest::newRow("two clicks after a right answer")
        << 12 << "1 2 = = =" << "" << 1 << 0 << 0 << "Время [сек]: 0    (на 1 пр.: 0 c.)"
        << AnswerState::Waiting;
    QTest::newRow("seconds stop after a right answer")
        << 12 << "t4 1 2 = t9" << "12" << 1 << 0 << 4 << "Время [сек]: 4    (на 1 пр.: 4 c.)"
        << AnswerState::Right;
    QTest::newRow("seven-digit right answer for six-digit addition")
        << 1999998 << "1 9 9 9 9 9 8 =" << "1999998" << 1 << 0 << 0
        << "Время [сек]: 0    (на 1 пр.: 0 c.)" << AnswerState::Right;
    QTest::newRow("a problem skipped by OK adds no seconds")
        << 12 << "t30 1 N t4 1 2 =" << "12" << 1 << 0 << 4
        << "Время [сек]: 4    (на 1 пр.: 4 c.)" << AnswerState::Right;
    QTest::newRow("average drops the remainder")
        << 12 << "t5 1 2 = = t2 1 2 =" << "12" << 2 << 0 << 7
        << "Время [сек]: 7    (на 1 пр.: 3 c.)" << AnswerState::Right;
    QTest::newRow("reset on a solved problem keeps it solved")
        << 12 << "t5 1 2 = 1 3 R" << "1213" << 0 << 0 << 0 << shortTime << AnswerState::Right;
    QTest::newRow("after a reset the next right answer is the first")
        << 12 << "t5 1 2 = R = t3 1 2 =" << "12" << 1 << 0 << 3
        << "Время [сек]: 3    (на 1 пр.: 3 c.)" << AnswerState::Right;
    QTest::newRow("reset between wrong answers")
        << 12 << "1 3 = R 1 =" << "131" << 0 << 1 << 0 << shortTime << AnswerState::Wrong;
}
// clang-format on

void TestAnswer::clickSequences()
{
    QFETCH(int, z);
    QFETCH(QString, clicks);
    QFETCH(QString, row);
    QFETCH(int, pr);
    QFETCH(int, er);
    QFETCH(int, tm);
    QFETCH(QString, tmLabel);
    QFETCH(AnswerState, look);

    Session s;
    s.z = z;
    for (const QString &key : clicks.split(QLatin1Char(' ')))
        s.click(key);

    QCOMPARE(s.row, row);
    QCOMPARE(s.problems, pr);
    QCOMPARE(s.errors, er);
    QCOMPARE(s.totalSeconds, tm);
    QCOMPARE(problemsText(s.problems), QStringLiteral("Примеров: ") + QString::number(pr));
    QCOMPARE(errorsText(s.errors), QStringLiteral("Ошибок: ") + QString::number(er));
    QCOMPARE(timeText(s.totalSeconds, s.problems), tmLabel);
    QCOMPARE(s.look, look);
}

// clang-format off
void TestAnswer::judgeTrimmedText_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("verno");
    QTest::addColumn<QString>("lastWrong");
    QTest::addColumn<int>("verdict");

    QTest::newRow("blanks around a right answer") << " 0012\t" << false << "" << int(Verdict::Right);
    QTest::newRow("only blanks") << " \n " << false << "" << int(Verdict::Ignored);
    QTest::newRow("solved wins over the row") << "99" << true << "" << int(Verdict::NextProblem);
    QTest::newRow("solved with an empty row") << "" << true << "" << int(Verdict::NextProblem);
    QTest::newRow("blanks do not make a new wrong text")
        << " 13 " << false << "13" << int(Verdict::RepeatedWrong);
    QTest::newRow("not a number is wrong, not a crash") << "1x" << false << "" << int(Verdict::Wrong);
}
// clang-format on

void TestAnswer::judgeTrimmedText()
{
    QFETCH(QString, row);
    QFETCH(bool, verno);
    QFETCH(QString, lastWrong);
    QFETCH(int, verdict);
    QCOMPARE(int(judge(row, verno, 12, lastWrong)), verdict);
}

void TestAnswer::looks()
{
    const AnswerLook waiting = answerLook(AnswerState::Waiting);
    const AnswerLook right = answerLook(AnswerState::Right);
    const AnswerLook wrong = answerLook(AnswerState::Wrong);
    QCOMPARE((QList<quint32>{waiting.tint, waiting.fontColour}), (QList<quint32>{0xFFFFFF00u, 0xFF000000u}));
    QCOMPARE((QList<quint32>{right.tint, right.fontColour}), (QList<quint32>{0xFF008000u, 0xFF006400u}));
    QCOMPARE((QList<quint32>{wrong.tint, wrong.fontColour}), (QList<quint32>{0xFFFF0000u, 0xFF8B0000u}));
    QCOMPARE(waiting.text, QStringLiteral("Дать ответ"));
    QCOMPARE(right.text, QStringLiteral("ВЕРНО! Следующий."));
    QCOMPARE(wrong.text, QStringLiteral("Ошибка! Введите верный ответ."));
}

QTEST_APPLESS_MAIN(TestAnswer)
#include "tst_answer.moc"
