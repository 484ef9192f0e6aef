// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillSession.h"

#include "DrillLog.h"

#include <QElapsedTimer>

namespace drill {

Q_LOGGING_CATEGORY(lcDrill, "tsifrolov.drill", QtInfoMsg)

namespace {

qint64 monotonicMilliseconds()
{
    // QElapsedTimer's clock is monotonic; its epoch is what counts.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

} // namespace

Session::Session(std::unique_ptr<RandomSource> random, QObject *parent)
    : QObject(parent)
    , random_(random ? std::move(random) : std::make_unique<ClockSeededRandom>())
    , now_(&monotonicMilliseconds)
{
}

Session::~Session() = default;

void Session::setParameters(const Parameters &parameters)
{
    if (parameters == parameters_)
        return;
    parameters_ = parameters;
    emit parametersChanged();
}

void Session::setMonotonicClock(Milliseconds now)
{
    now_ = now ? std::move(now) : Milliseconds(&monotonicMilliseconds);
}

void Session::setClockRunning(bool running)
{
    if (running == clockRunning_)
        return;
    if (running)
        clockStartedAt_ = now_();
    else
        msBanked_ += now_() - clockStartedAt_;
    clockRunning_ = running;
}

qint64 Session::millisecondsOnProblem() const
{
    return msBanked_ + (clockRunning_ ? now_() - clockStartedAt_ : 0);
}

void Session::showNumbersAgain()
{
    ++shownAgain_;
}

void Session::startReview(const QList<Problem> &problems)
{
    if (problems.isEmpty())
        return;
    reviewQueue_ = problems;
    reviewLength_ = int(problems.size());
    reviewPosition_ = 0;
    newProblem();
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
    const bool wasInReview = inReview();
    if (!reviewQueue_.isEmpty()) {
        problem_ = reviewQueue_.takeFirst();
        ++reviewPosition_;
    } else {
        reviewLength_ = 0;
        reviewPosition_ = 0;
        problem_ = makeProblem(effectiveDigits(parameters_.digits), effectiveOperation(parameters_.operation),
                               *random_);
    }
    secondsOnProblem_ = 0;
    msBanked_ = 0;
    clockStartedAt_ = now_();
    msToFirst_ = -1;
    msToRight_ = -1;
    wrongAnswers_.clear();
    shownAgain_ = 0;
    if (wasInReview || inReview())
        emit reviewChanged();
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
        msToRight_ = millisecondsOnProblem();
        if (msToFirst_ < 0)
            msToFirst_ = msToRight_;
        ++statistics_.solved;
        statistics_.seconds += secondsOnProblem_;
        solved_ = true;
        break;
    case Verdict::Wrong:
        if (msToFirst_ < 0)
            msToFirst_ = millisecondsOnProblem();
        wrongAnswers_.append(row.toLongLong());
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
    emit statisticsReset();
    emit statisticsChanged();
}

void Session::tick()
{
    ++secondsOnProblem_;
}

} // namespace drill
