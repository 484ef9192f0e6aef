// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillCore.h"
#include "ScriptedRandom.h"

#include <QTest>

#include <map>

using namespace drill;

class TestGenerator : public QObject
{
    Q_OBJECT

private slots:
    void rangesHold_data();
    void rangesHold();
    void unsetParametersMeanThreeDigitAddition_data();
    void unsetParametersMeanThreeDigitAddition();
    void subtractionSwapsAndReachesZero();
    void sixDigitAdditionNeedsSevenDigits();
    void oneDigitDivisionMapping_data();
    void oneDigitDivisionMapping();
    void rejectionLoop_data();
    void rejectionLoop();
    void outOfRangeDrawsStayInRange();
};

namespace {

int pow10(int n)
{
    int p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

struct Range
{
    int lo;
    int hi;
};

bool within(int v, Range r)
{
    return v >= r.lo && v <= r.hi;
}

} // namespace

// Many clock-seeded problems per operation and size: operands and result stay
// in the ranges the answer row is built for, and the result is right.
// clang-format off
void TestGenerator::rangesHold_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("xLo");
    QTest::addColumn<int>("xHi");
    QTest::addColumn<int>("yLo");
    QTest::addColumn<int>("yHi");
    QTest::addColumn<int>("zLo");
    QTest::addColumn<int>("zHi");

    for (int n = 1; n <= 6; ++n) {
        const int lo = pow10(n - 1), hi = pow10(n) - 1;
        QTest::addRow("+ %d", n) << int(Addition) << n << lo << hi << lo << hi << 2 * lo << 2 * hi;
        QTest::addRow("- %d", n) << int(Subtraction) << n << lo << hi << lo << hi << 0
                                 << 9 * lo - 1;
    }
    for (int n = 1; n <= 3; ++n) {
        const int lo = pow10(n - 1), hi = pow10(n) - 1;
        QTest::addRow("* %d", n) << int(Multiplication) << n << lo << hi << lo << hi << lo * lo
                                 << hi * hi;
    }
    QTest::addRow(": 1") << int(Division) << 1 << 1 << 9 << 1 << 9 << 1 << 9;
    QTest::addRow(": 2") << int(Division) << 2 << 10 << 81 << 2 << 9 << 2 << 9;
    QTest::addRow(": 3") << int(Division) << 3 << 100 << 999 << 10 << 99 << 10 << 99;
    QTest::addRow(": 4") << int(Division) << 4 << 1000 << 99 * 99 << 11 << 99 << 11 << 99;
    QTest::addRow(": 5") << int(Division) << 5 << 10000 << 99999 << 100 << 999 << 100 << 999;
    QTest::addRow(": 6") << int(Division) << 6 << 100000 << 909 * 909 << 111 << 909 << 111 << 909;
}
// clang-format on

void TestGenerator::rangesHold()
{
    QFETCH(int, op);
    QFETCH(int, n);
    QFETCH(int, xLo);
    QFETCH(int, xHi);
    QFETCH(int, yLo);
    QFETCH(int, yHi);
    QFETCH(int, zLo);
    QFETCH(int, zHi);

    ClockSeededRandom rnd(20261215u + op * 10 + n);
    int zMin = INT_MAX, zMax = INT_MIN;
    for (int i = 0; i < 20000; ++i) {
        const Problem p = makeProblem(n, Operation(op), rnd);
        QCOMPARE(p.op, op);
        QVERIFY2(within(p.x, {xLo, xHi}), qPrintable(QString::number(p.x)));
        QVERIFY2(within(p.y, {yLo, yHi}), qPrintable(QString::number(p.y)));
        QVERIFY2(within(p.z, {zLo, zHi}), qPrintable(QString::number(p.z)));
        switch (op) {
        case Addition:
            QCOMPARE(p.z, p.x + p.y);
            break;
        case Subtraction:
            QCOMPARE(p.z, p.x - p.y);
            break;
        case Multiplication:
            QCOMPARE(p.z, p.x * p.y);
            break;
        case Division:
            QCOMPARE(p.y * p.z, p.x);
            break;
        }
        QVERIFY(QString::number(p.z).size() <= MaxAnswerDigits);
        zMin = std::min(zMin, p.z);
        zMax = std::max(zMax, p.z);
    }
    // The draws reach across the range, not just a corner of it.
    QVERIFY(zMax - zMin >= (zHi - zLo) / 2);
}

// clang-format off
void TestGenerator::unsetParametersMeanThreeDigitAddition_data()
{
    QTest::addColumn<int>("countN");
    QTest::addColumn<int>("oper");
    QTest::addColumn<int>("expectedOp");
    QTest::addRow("both unset") << 0 << 0 << int(Addition);
    QTest::addRow("digits unset, subtraction") << 0 << int(Subtraction) << int(Subtraction);
    QTest::addRow("operation unset, three digits") << 3 << 0 << int(Addition);
}
// clang-format on

void TestGenerator::unsetParametersMeanThreeDigitAddition()
{
    QFETCH(int, countN);
    QFETCH(int, oper);
    QFETCH(int, expectedOp);
    // Two draws of random(900) make two three-digit operands.
    ScriptedRandom rnd({0, 899});
    // The window's fields, read as the main window reads them.
    const Problem p = makeProblem(effectiveDigits(countN), effectiveOperation(oper), rnd);
    QCOMPARE(rnd.asked, (QList<int>{900, 900}));
    QCOMPARE(p.op, expectedOp);
    QCOMPARE(operationSign(p.op), expectedOp == Addition ? QStringLiteral("+") : QStringLiteral("-"));
    if (expectedOp == Addition)
        QCOMPARE(p.z, 100 + 999);
    else
        QCOMPARE((QList<int>{p.x, p.y, p.z}), (QList<int>{999, 100, 899}));
}

void TestGenerator::subtractionSwapsAndReachesZero()
{
    ScriptedRandom smallFirst({2, 7});
    Problem p = makeProblem(1, Subtraction, smallFirst);
    QCOMPARE((QList<int>{p.x, p.y, p.z}), (QList<int>{8, 3, 5}));

    ScriptedRandom equal({4, 4});
    p = makeProblem(1, Subtraction, equal);
    QCOMPARE((QList<int>{p.x, p.y, p.z}), (QList<int>{5, 5, 0}));
}

void TestGenerator::sixDigitAdditionNeedsSevenDigits()
{
    ScriptedRandom rnd({899999, 899999});
    const Problem p = makeProblem(6, Addition, rnd);
    QCOMPARE(p.z, 1999998);
    QCOMPARE(QString::number(p.z).size(), MaxAnswerDigits);
}

// Every possible divisor draw for each one-digit dividend, counted: the
// divisors come out with exactly the designed probabilities.
// clang-format off
void TestGenerator::oneDigitDivisionMapping_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("draws");  // k of the divisor draw; 0: no draw
    QTest::addColumn<QString>("expected");  // divisor=count out of draws

    QTest::addRow("1") << 1 << 0 << "1=1";
    QTest::addRow("2") << 2 << 2 << "1=1 2=1";
    QTest::addRow("3") << 3 << 3 << "1=1 3=2";
    QTest::addRow("4") << 4 << 4 << "1=1 2=2 4=1";
    QTest::addRow("5") << 5 << 2 << "1=1 5=1";
    QTest::addRow("6") << 6 << 6 << "1=1 2=1 3=3 6=1";
    QTest::addRow("7") << 7 << 2 << "1=1 7=1";
    QTest::addRow("8") << 8 << 8 << "1=1 2=1 4=4 8=2";
    QTest::addRow("9") << 9 << 9 << "1=1 3=5 9=3";
}
// clang-format on

void TestGenerator::oneDigitDivisionMapping()
{
    QFETCH(int, x);
    QFETCH(int, draws);
    QFETCH(QString, expected);

    std::map<int, int> counts;
    const int cases = draws == 0 ? 1 : draws;
    for (int d = 0; d < cases; ++d) {
        // Step 6 draws two operands first; division discards them.
        QList<int> script{0, 0, x - 1};
        if (draws > 0)
            script.append(d);
        ScriptedRandom rnd(script);
        const Problem p = makeProblem(1, Division, rnd);
        QVERIFY(rnd.exhausted());
        QList<int> asked{9, 9, 9};
        if (draws > 0)
            asked.append(draws);
        QCOMPARE(rnd.asked, asked);
        QCOMPARE(p.x, x);
        QCOMPARE(p.z * p.y, x);
        ++counts[p.y];
    }
    QStringList got;
    for (const auto &[y, count] : counts)
        got.append(QStringLiteral("%1=%2").arg(y).arg(count));
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
}

// Scripted pairs: the ones that give a dividend of the wrong size are drawn
// again, and the first that fits is the problem.
// clang-format off
void TestGenerator::rejectionLoop_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("pairs");  // (divisor draw, quotient draw)...
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    // n = 2: 1 + random(9) each; 1 * 5 = 5 is too small, 3 * 4 = 12 fits.
    QTest::addRow("2") << 2 << QList<int>{0, 4, 2, 3} << 9 << 12 << 3;
    // n = 2, the smallest dividend that fits: 2 * 5 = 10 (9 = 1 * 9 is rejected).
    QTest::addRow("2 boundary") << 2 << QList<int>{0, 8, 1, 4} << 9 << 10 << 2;
    // n = 3: 10 + random(90); 50 * 20 = 1000 too big, 99 * 10 = 990 fits.
    QTest::addRow("3") << 3 << QList<int>{40, 10, 89, 0} << 90 << 990 << 99;
    // n = 4: 10 * 99 = 990 too small, 10 * 99 again, then 11 * 91 = 1001.
    QTest::addRow("4") << 4 << QList<int>{0, 89, 0, 89, 1, 81} << 90 << 1001 << 11;
    // n = 5: 100 + random(900); 400 * 250 = 100000 too big, 999 * 100 fits.
    QTest::addRow("5") << 5 << QList<int>{300, 150, 899, 0} << 900 << 99900 << 999;
    // n = 6: 10 + random(900); 10 * 909 too small, 110 * 909 = 99990 too
    // small, 111 * 901 = 100011 fits.
    QTest::addRow("6") << 6 << QList<int>{0, 899, 100, 899, 101, 891} << 900 << 100011 << 111;
}
// clang-format on

void TestGenerator::rejectionLoop()
{
    QFETCH(int, n);
    QFETCH(QList<int>, pairs);
    QFETCH(int, span);
    QFETCH(int, x);
    QFETCH(int, y);

    const int operandSpan = pow10(n) - pow10(n - 1);
    ScriptedRandom rnd(QList<int>{0, 0} + pairs);
    const Problem p = makeProblem(n, Division, rnd);
    QVERIFY(rnd.exhausted());
    QList<int> asked{operandSpan, operandSpan};
    for (qsizetype i = 0; i < pairs.size(); ++i)
        asked.append(span);
    QCOMPARE(rnd.asked, asked);
    QCOMPARE(p.x, x);
    QCOMPARE(p.y, y);
    QCOMPARE(p.z * p.y, p.x);
    QCOMPARE(operationSign(p.op), QStringLiteral(":"));
}

// A source that misbehaves must not make the generator run away or produce
// operands outside their range.
void TestGenerator::outOfRangeDrawsStayInRange()
{
    ScriptedRandom rnd({-5, 1000000, 3, 3});
    const Problem p = makeProblem(2, Addition, rnd);
    QVERIFY(within(p.x, {10, 99}));
    QVERIFY(within(p.y, {10, 99}));
    QCOMPARE(p.z, p.x + p.y);
}

QTEST_APPLESS_MAIN(TestGenerator)
#include "tst_generator.moc"
