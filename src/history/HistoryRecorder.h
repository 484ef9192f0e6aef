// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the drill session calls to fill the history; three calls:
//
//   recorder.beginRun(settings);        // at the start, and at "Сброс статистики"
//   recorder.settingsChanged(settings); // after the settings window's "ОК"
//   recorder.record(problem);           // each problem answered right
//
// A run lasts from the start or a reset to the exit or the next reset; in a
// run, a change of the operation, the digits or the hide delay starts a new
// segment, and a call that changes nothing does not. A segment that has no
// problem yet takes the new settings instead of leaving an empty segment
// behind. None of the calls touches the disk but record(), and none of them
// fails: the store keeps what went wrong for the history window.
//
// The wrong answers are given as the drill saw them, in order. The drill
// counts a wrong answer that repeats the one just before it once (it stays
// in the answer row and is checked again); the recorder stores it once too,
// so the stored wrong answers are the errors the drill counted. The same
// wrong answer again after another one is a new error and is kept.
//
// Times are taken as given: the session knows when the clock ran (a hidden
// window, a pause) and hands over the milliseconds that count.
#pragma once

#include "HistoryStore.h"

namespace history {

struct DrillSettings
{
    int operation = 1; // 1 +, 2 −, 3 ×, 4 ÷
    int digits = 3;
    int hideDelaySeconds = 0; // 0: the numbers stay

    bool operator==(const DrillSettings &) const = default;
};

struct SolvedProblem
{
    qint64 x = 0;
    qint64 y = 0;
    qint64 result = 0;
    QList<qint64> wrongAnswers;
    qint64 msToFirstAnswer = 0;
    qint64 msToRightAnswer = 0;
    int showNumbersPresses = 0;
    // A review mixes problems of every kind: its problems carry their own
    // operation and digits. 0: the segment's.
    int operation = 0;
    int digits = 0;
};

class HistoryRecorder
{
public:
    explicit HistoryRecorder(HistoryStore &store);

    // review: the run practises the miss list.
    void beginRun(const DrillSettings &settings, bool review = false);
    void settingsChanged(const DrillSettings &settings);
    // Whether the problem was written.
    bool record(const SolvedProblem &problem);

    int segment() const { return segment_; }

    // The wrong answers as the history keeps them: a repeat of the answer
    // just before is dropped.
    static QList<qint64> countedWrongAnswers(const QList<qint64> &given);

private:
    HistoryStore &store_;
    DrillSettings settings_;
    bool review_ = false;
    int segment_ = 1;
    int problemsInSegment_ = 0;
};

} // namespace history
