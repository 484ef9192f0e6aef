// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The drill's arithmetic and bookkeeping, free of any window code.
//
// Everything here is a pure function over values that the main window keeps
// in its own public fields (CountN, Oper, X, Y, Z, Verno, NeVrSTR, Pr, Er,
// Tm). The window calls in, paints what comes back, and stores the results;
// the core holds no state, so the tests drive it without a single widget.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <random>

namespace drill {

// --- Parameters -----------------------------------------------------------

enum Operation : int { Addition = 1, Subtraction = 2, Multiplication = 3, Division = 4 };

inline constexpr int DefaultDigits = 3;
inline constexpr int MinDigits = 1;
inline constexpr int MaxDigits = 6;
inline constexpr int MaxMultiplicationDigits = 3;

// A never-set field (0) means three digits and addition. Values outside the
// supported range are clamped rather than trusted: a bad digit count would
// otherwise overflow the 32-bit operands.
int effectiveDigits(int countN);
int effectiveOperation(int oper);

// The sign shown left of the operands: "+", "-", "*", ":".
QString operationSign(int op);

// --- Random source ----------------------------------------------------------

// random(k) yields a uniformly distributed integer in 0..k-1 (k >= 1).
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual int random(int k) = 0;
};

// Seeded once from the clock, so every run draws other problems.
class ClockSeededRandom final : public RandomSource
{
public:
    ClockSeededRandom();
    explicit ClockSeededRandom(std::uint64_t seed);
    int random(int k) override;

private:
    std::mt19937_64 m_engine;
};

// --- Problem generator --------------------------------------------------------

struct Problem
{
    int x = 0;  // top row; the dividend for division
    int y = 0;  // second row; the divisor for division
    int z = 0;  // the exact result
    int op = Addition;
};

Problem makeProblem(int countN, int oper, RandomSource &rnd);

// --- Answer row -----------------------------------------------------------------

inline constexpr int MaxAnswerDigits = 7;

// Surrounding blanks and control characters are not part of an answer.
QString trimmedAnswer(const QString &row);

// The row after a digit key: unchanged (and *accepted false) when it already
// holds MaxAnswerDigits characters.
QString appendDigit(const QString &row, const QString &digit, bool *accepted = nullptr);
QString deleteLastDigit(const QString &row);

// --- Judging an answer ------------------------------------------------------------

enum class Verdict {
    NextProblem,     // the problem was already solved: make the next one
    Ignored,         // nothing to judge (empty answer row)
    Right,
    Wrong,           // a new wrong text: counts as an error
    RepeatedWrong,   // the same wrong text as last time: not counted again
};

Verdict judge(const QString &row, bool verno, int z, const QString &neVrStr);

// The fields an answer changes: the problem's flags and the run's statistics.
struct Tally
{
    bool verno = false;
    QString neVrStr;
    int pr = 0;
    int er = 0;
    int tm = 0;
};

// The fields after a judged answer: a right one counts the problem and its
// seconds, a new wrong text counts an error; the text is remembered as the
// last wrong answer either way it was wrong.
Tally recordAnswer(Tally before, Verdict verdict, const QString &answer, int seconds);

// --- Statistics -------------------------------------------------------------------

QString problemsText(int pr);
QString errorsText(int er);
// Short form until the first right answer (pr == 0), full form with the
// average after that.
QString timeText(int tm, int pr);

// --- Answer button looks ------------------------------------------------------------

enum class AnswerState { Waiting, Right, Wrong };

struct AnswerLook
{
    quint32 tint;        // opaque ARGB, 0xAARRGGBB
    quint32 fontColour;
    QString text;
};

AnswerLook answerLook(AnswerState state);

} // namespace drill
