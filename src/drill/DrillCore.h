// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The drill's arithmetic and bookkeeping, free of any window code.
//
// Functions over plain values, without state: the drill session (DrillSession)
// keeps a run's values and applies these rules to them, and the tests call
// the very same functions without a single widget.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>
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
int effectiveDigits(int digitsField);
Operation effectiveOperation(int operationField);

// The sign shown left of the operands: "+", "-", "*", ":".
QString operationSign(Operation operation);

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
    int x = 0; // top row; the dividend for division
    int y = 0; // second row; the divisor for division
    int z = 0; // the exact result
    Operation op = Addition;
    // The digits it was drawn with; the history keeps problems by them.
    int digits = DefaultDigits;
};

// Digits outside 1..6 are clamped.
Problem makeProblem(int digits, Operation operation, RandomSource &rnd);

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
    NextProblem, // the problem was already solved: make the next one
    Ignored, // nothing to judge (empty answer row)
    Right,
    Wrong, // a new wrong text: counts as an error
    RepeatedWrong, // the same wrong text as last time: not counted again
};

Verdict judge(const QString &row, bool solved, int result, const QString &lastWrongAnswer);

enum class AnswerState { Waiting, Right, Wrong };

// --- Statistics -------------------------------------------------------------------

QString problemsText(int problems);
QString errorsText(int errors);
// Short form until the first right answer (problems == 0), full form with
// the average after that.
QString timeText(int seconds, int problems);

// --- Looks ----------------------------------------------------------------------------

// The keypad's keys are yellow like the waiting answer button; the
// statistics are brown, the answer row blue.
inline constexpr quint32 KeypadTint = 0xFFFFFF00u;
inline constexpr quint32 StatisticsColour = 0xFFA52A2Au;
inline constexpr quint32 AnswerRowColour = 0xFF0000FFu;

struct AnswerLook
{
    quint32 tint; // opaque ARGB, 0xAARRGGBB
    quint32 fontColour;
    QString text;
};

AnswerLook answerLook(AnswerState state);

} // namespace drill
