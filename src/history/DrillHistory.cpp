// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillHistory.h"

namespace history {

DrillHistory::DrillHistory(drill::Session &session, HistoryStore &store, QObject *parent)
    : QObject(parent)
    , session_(session)
    , recorder_(store)
{
    recorder_.beginRun(settingsNow());
    connect(&session_, &drill::Session::judged, this, &DrillHistory::onJudged);
    connect(&session_, &drill::Session::parametersChanged, this,
            [this] { recorder_.settingsChanged(settingsNow()); });
    connect(&session_, &drill::Session::statisticsReset, this,
            [this] { recorder_.beginRun(settingsNow(), review_); });
    connect(&session_, &drill::Session::reviewChanged, this, &DrillHistory::onReviewChanged);
}

DrillSettings DrillHistory::settingsNow() const
{
    const drill::Parameters &p = session_.parameters();
    return {drill::effectiveOperation(p.operation), drill::effectiveDigits(p.digits), p.hideDelay};
}

void DrillHistory::onJudged(drill::Verdict verdict)
{
    if (verdict != drill::Verdict::Right)
        return;
    const drill::Problem &problem = session_.problem();
    SolvedProblem solved;
    solved.x = problem.x;
    solved.y = problem.y;
    solved.result = problem.z;
    solved.wrongAnswers = session_.wrongAnswers();
    solved.msToFirstAnswer = session_.millisecondsToFirstAnswer();
    solved.msToRightAnswer = session_.millisecondsToRightAnswer();
    solved.showNumbersPresses = session_.numbersShownAgain();
    // A review mixes operations and digits: each problem says its own.
    solved.operation = problem.op;
    solved.digits = problem.digits;
    // Whatever becomes of the record, the drill goes on: the store keeps
    // what went wrong for the history window.
    (void)recorder_.record(solved);
}

void DrillHistory::onReviewChanged()
{
    // A review is a run of its own, and so is the drill after it.
    if (session_.inReview() == review_)
        return;
    review_ = session_.inReview();
    recorder_.beginRun(settingsNow(), review_);
}

} // namespace history
