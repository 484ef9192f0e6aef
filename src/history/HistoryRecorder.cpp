// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryRecorder.h"

namespace history {

// Stamps each solved problem with the current settings, review flag and segment number, then hands
// it to the store. beginRun() resets that state and settingsChanged() advances it. The store is
// held by reference, so it must outlive the recorder.
HistoryRecorder::HistoryRecorder(HistoryStore &store)
    : store_(store)
{
}

void HistoryRecorder::beginRun(const DrillSettings &settings, bool review)
{
    settings_ = settings;
    review_ = review;
    segment_ = 1;
    problemsInSegment_ = 0;
    store_.beginRun(store_.now().toMSecsSinceEpoch());
}

void HistoryRecorder::settingsChanged(const DrillSettings &settings)
{
    if (settings == settings_)
        return;
    settings_ = settings;
    // After problems in segment 1, a change gives segment 2; changing back before another problem
    // stays in 2.
    if (problemsInSegment_ > 0) {
        ++segment_;
        problemsInSegment_ = 0;
    }
}

QList<qint64> HistoryRecorder::countedWrongAnswers(const QList<qint64> &given)
{
    QList<qint64> counted;
    // Only neighbours are compared: 5, 5, 7, 5 becomes 5, 7, 5.
    for (qint64 answer : given)
        if (counted.isEmpty() || counted.last() != answer)
            counted.append(answer);
    return counted;
}

bool HistoryRecorder::record(const SolvedProblem &problem)
{
    // One clock reading supplies both timestamp and date, so they cannot disagree around midnight.
    const QDateTime now = store_.now();
    ProblemRecord r;
    r.answeredMs = now.toMSecsSinceEpoch();
    r.localDate = now.date();
    r.segment = segment_;
    r.review = review_;
    r.operation = problem.operation ? problem.operation : settings_.operation;
    r.digits = problem.digits ? problem.digits : settings_.digits;
    r.x = problem.x;
    r.y = problem.y;
    r.result = problem.result;
    r.wrongAnswers = countedWrongAnswers(problem.wrongAnswers);
    r.msToFirstAnswer = problem.msToFirstAnswer;
    r.msToRightAnswer = problem.msToRightAnswer;
    r.hideDelaySeconds = settings_.hideDelaySeconds;
    r.showNumbersPresses = problem.showNumbersPresses;
    // Counted before the write, so even a failed write makes the next settings change open a new
    // segment.
    ++problemsInSegment_;
    return store_.record(r);
}

} // namespace history
