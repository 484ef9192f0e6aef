// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillCore.h"

#include <QChar>

#include <algorithm>
#include <chrono>

namespace drill {

// Makes arithmetic problems, edits and judges the typed answer, and words the texts shown with
// them. makeProblem brings the digit count and the operation into range, then draws operands from
// the caller's RandomSource, so the same draws give the same problem. The answer row is plain
// text, which appendDigit, deleteLastDigit and judge read through trimmedAnswer.
int effectiveDigits(int digitsField)
{
    // Zero alone selects the default; a negative field is clamped to MinDigits.
    if (digitsField == 0)
        return DefaultDigits;
    return std::clamp(digitsField, MinDigits, MaxDigits);
}

Operation effectiveOperation(int operationField)
{
    // Tested before the cast; the check relies on Addition being the lowest enumerator and
    // Division the highest, with no gaps between.
    if (operationField < Addition || operationField > Division)
        return Addition;
    return Operation(operationField);
}

QString operationSign(Operation operation)
{
    switch (effectiveOperation(operation)) {
    case Subtraction:
        return QStringLiteral("-");
    case Multiplication:
        return QStringLiteral("*");
    case Division:
        return QStringLiteral(":");
    default:
        return QStringLiteral("+");
    }
}

namespace {

std::uint64_t clockSeed()
{
    return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

} // namespace

ClockSeededRandom::ClockSeededRandom()
    : m_engine(clockSeed())
{
}

ClockSeededRandom::ClockSeededRandom(std::uint64_t seed)
    : m_engine(seed)
{
}

int ClockSeededRandom::random(int k)
{
    // The distribution needs a lower bound no greater than its upper one, so a k of 0 or less must
    // not reach it.
    if (k <= 1)
        return 0;
    std::uniform_int_distribution<int> dist(0, k - 1);
    return dist(m_engine);
}

namespace {

int powerOfTen(int n)
{
    int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// A source that ignores its range must not push an operand out of it.
int draw(RandomSource &rnd, int k)
{
    const int v = rnd.random(k);
    return (v >= 0 && v < k) ? v : 0;
}

// One-digit division: the dividend comes first, then one draw picks among its
// divisors through a fixed mapping (so 6 : 3 is as likely as all the rest).
// clang-format off
int oneDigitDivisor(int x, RandomSource &rnd)
{
    // Each mapping lands on a true divisor of x. For 8, draws of 1 and 2 stand, 3 to 6 become 4,
    // and 7 and 8 become 8, so 4 comes up half the time.
    switch (x) {
    case 2: return 1 + draw(rnd, 2);
    case 3: { const int d = 1 + draw(rnd, 3); return d == 2 ? 3 : d; }
    case 4: { const int d = 1 + draw(rnd, 4); return d == 3 ? 2 : d; }
    case 5: return draw(rnd, 2) == 0 ? 1 : 5;
    case 6: { const int d = 1 + draw(rnd, 6); return (d == 4 || d == 5) ? 3 : d; }
    case 7: return draw(rnd, 2) == 0 ? 1 : 7;
    case 8: {
        const int d = 1 + draw(rnd, 8);
        if (d >= 3 && d <= 6) return 4;
        return d == 7 ? 8 : d;
    }
    case 9: {
        const int d = 1 + draw(rnd, 9);
        if (d == 2 || (d >= 4 && d <= 6)) return 3;
        return d >= 7 ? 9 : d;
    }
    default: return 1;
    }
}

// One bound per row is enough, as the factors' range secures the other end: for n = 3 the smallest
// product is 10 * 10 = 100, for n = 4 the largest is 99 * 99 = 9801. The digit count is the index,
// so a larger MaxDigits needs a further row.
struct DivisionRow
{
    int lo;            // divisor and quotient are lo + random(span)
    int span;
    bool wantAtLeast;  // redraw until x >= bound (else until x <= bound)
    int bound;
};

// Divisor and quotient are drawn and the pair is redrawn until the dividend
// has the wanted number of digits.
constexpr DivisionRow divisionRows[] = {
    {},                         // n = 0: unused
    {},                         // n = 1: handled by oneDigitDivisor
    {1, 9, true, 10},           // n = 2
    {10, 90, false, 999},       // n = 3
    {10, 90, true, 1000},       // n = 4
    {100, 900, false, 99999},   // n = 5
    {10, 900, true, 100000},    // n = 6
};
// clang-format on

void makeDivision(int n, RandomSource &rnd, Problem &p)
{
    if (n == 1) {
        p.x = 1 + draw(rnd, 9);
        p.y = p.x == 1 ? 1 : oneDigitDivisor(p.x, rnd);
        p.z = p.x / p.y;
        return;
    }
    const DivisionRow &row = divisionRows[n];
    for (;;) {
        p.y = row.lo + draw(rnd, row.span);
        p.z = row.lo + draw(rnd, row.span);
        // Building the dividend from the two factors guarantees a division without remainder.
        p.x = p.y * p.z;
        if (row.wantAtLeast ? p.x >= row.bound : p.x <= row.bound)
            return;
    }
}

} // namespace

Problem makeProblem(int digits, Operation operation, RandomSource &rnd)
{
    const int n = effectiveDigits(digits);
    Problem p;
    p.op = effectiveOperation(operation);
    p.digits = n;

    const int lo = powerOfTen(n - 1);
    // For n = 3, lo is 100 and span 900, so operands run from 100 to 999; for n = 1 they run from
    // 1 to 9.
    const int span = powerOfTen(n) - lo;
    // Both draws are made for every operation, even where division replaces the values; skipping
    // them there would change the problems a given seed yields.
    p.x = lo + draw(rnd, span);
    p.y = lo + draw(rnd, span);

    switch (p.op) {
    case Subtraction:
        // Keeps the difference from going below zero.
        if (p.x < p.y)
            std::swap(p.x, p.y);
        p.z = p.x - p.y;
        break;
    case Multiplication:
        // The settings offer at most three digits here; anything larger would
        // leave the answer row's 7 digits, so it is drawn as three.
        if (n > MaxMultiplicationDigits) {
            // p.digits still holds the count asked for, although these factors have three digits.
            p.x = 100 + draw(rnd, 900);
            p.y = 100 + draw(rnd, 900);
        }
        p.z = p.x * p.y;
        break;
    case Division:
        makeDivision(n, rnd, p);
        break;
    default:
        p.z = p.x + p.y;
        break;
    }
    return p;
}

// Control characters go along with spaces, but only at the two ends; a row of nothing but blanks
// comes out empty.
QString trimmedAnswer(const QString &row)
{
    qsizetype begin = 0;
    qsizetype end = row.size();
    while (begin < end && row.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && row.at(end - 1).unicode() <= u' ')
        --end;
    return row.mid(begin, end - begin);
}

// The length is tested before the digit is added, and a full row is returned untouched, blanks
// included. accepted may be null.
QString appendDigit(const QString &row, const QString &digit, bool *accepted)
{
    const QString t = trimmedAnswer(row);
    const bool ok = t.size() < MaxAnswerDigits;
    if (accepted)
        *accepted = ok;
    return ok ? t + digit : row;
}

QString deleteLastDigit(const QString &row)
{
    const QString t = trimmedAnswer(row);
    if (t.isEmpty())
        return row;
    return t.left(t.size() - 1);
}

Verdict judge(const QString &row, bool solved, int result, const QString &lastWrongAnswer)
{
    if (solved)
        return Verdict::NextProblem;
    const QString t = trimmedAnswer(row);
    if (t.isEmpty())
        return Verdict::Ignored;
    bool ok = false;
    const int value = t.toInt(&ok, 10);
    // Compared as numbers, so "007" is right for 7; text that is not a number, or overflows an
    // int, counts as wrong.
    if (ok && value == result)
        return Verdict::Right;
    // Repeats are matched as text, so lastWrongAnswer has to be the trimmed form, and "08" after
    // "8" is Wrong, not RepeatedWrong.
    return t == lastWrongAnswer ? Verdict::RepeatedWrong : Verdict::Wrong;
}

QString problemsText(int problems)
{
    return QStringLiteral("Примеров: ") + QString::number(problems);
}

QString errorsText(int errors)
{
    return QStringLiteral("Ошибок: ") + QString::number(errors);
}

QString timeText(int seconds, int problems)
{
    QString text = QStringLiteral("Время [сек]: ") + QString::number(seconds);
    // Without a problem there is no average and no division by zero. The fraction is dropped: 50
    // seconds over 8 problems show 6.
    if (problems > 0)
        text +=
            QStringLiteral("    (на 1 пр.: ") + QString::number(seconds / problems) + QStringLiteral(" c.)");
    return text;
}

AnswerLook answerLook(AnswerState state)
{
    // Waiting leaves the switch for the neutral look at the end, as would a value outside the
    // enumerators.
    switch (state) {
    case AnswerState::Right:
        return {0xFF008000u, 0xFF006400u, QStringLiteral("ВЕРНО! Следующий.")};
    case AnswerState::Wrong:
        return {0xFFFF0000u, 0xFF8B0000u, QStringLiteral("Ошибка! Введите верный ответ.")};
    case AnswerState::Waiting:
        break;
    }
    return {KeypadTint, 0xFF000000u, QStringLiteral("Дать ответ")};
}

} // namespace drill
