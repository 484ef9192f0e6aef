// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillSession.h"

#include "DrillLog.h"

namespace drill {

Q_LOGGING_CATEGORY(lcDrill, "tsifrolov.drill", QtInfoMsg)

Session::Session(std::unique_ptr<RandomSource> random, QObject *parent)
    : QObject(parent)
    , random_(random ? std::move(random) : std::make_unique<ClockSeededRandom>())
{
}

Session::~Session() = default;

void Session::setParameters(const Parameters &parameters)
{
    parameters_ = parameters;
}

void Session::start(const Parameters &parameters)
{
    setParameters(parameters);
    newProblem();
}

void Session::setRandomSource(std::unique_ptr<RandomSource> random)
{
    random_ = random ? std::move(random) : std::make_unique<ClockSeededRandom>();
}

void Session::setAnswerRow(const QString &row)
{
    if (row == answerRow_)
        return;
    answerRow_ = row;
    emit answerRowChanged(answerRow_);
}

void Session::newProblem()
{
    lastWrongAnswer_.clear();
    setAnswerRow(QString());
    solved_ = false;
    problem_ =
        makeProblem(effectiveDigits(parameters_.digits), effectiveOperation(parameters_.operation), *random_);
    secondsOnProblem_ = 0;
    qCDebug(lcDrill, "problem %d %s %d = %d", problem_.x, qPrintable(operationSign(problem_.op)), problem_.y,
            problem_.z);
    emit problemChanged();
}

bool Session::typeDigit(const QString &digit)
{
    bool accepted = false;
    const QString row = appendDigit(answerRow_, digit, &accepted);
    if (accepted)
        setAnswerRow(row);
    return accepted;
}

void Session::eraseDigit()
{
    setAnswerRow(deleteLastDigit(answerRow_));
}

void Session::clearAnswer()
{
    setAnswerRow(QString());
}

Verdict Session::answer()
{
    const QString row = trimmedAnswer(answerRow_);
    const Verdict verdict = judge(row, solved_, problem_.z, lastWrongAnswer_);
    qCDebug(lcDrill, "answer \"%s\" to %d: verdict %d", qPrintable(row), problem_.z, int(verdict));
    switch (verdict) {
    case Verdict::NextProblem:
        newProblem();
        return verdict;
    case Verdict::Ignored:
        return verdict;
    case Verdict::Right:
        ++statistics_.solved;
        statistics_.seconds += secondsOnProblem_;
        solved_ = true;
        break;
    case Verdict::Wrong:
        ++statistics_.errors;
        solved_ = false;
        lastWrongAnswer_ = row;
        break;
    case Verdict::RepeatedWrong:
        lastWrongAnswer_ = row;
        break;
    }
    emit judged(verdict);
    if (verdict != Verdict::RepeatedWrong)
        emit statisticsChanged();
    return verdict;
}

void Session::resetStatistics()
{
    statistics_ = {};
    emit statisticsChanged();
}

void Session::tick()
{
    ++secondsOnProblem_;
}

} // namespace drill
