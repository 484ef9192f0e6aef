// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// One run of the drill: what is being practised, the problem on the screen,
// the answer being typed, whether it was judged right, and the run's
// statistics. The windows drive it with the user's clicks and repaint from
// its signals; the rules it keeps are the ones in DrillCore.
#pragma once

#include "DrillCore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace drill {

// What the settings dialog chooses.
struct Parameters
{
    int digits = DefaultDigits;
    Operation operation = Addition;
    // Seconds until the operands are hidden; 0 keeps them on the screen.
    int hideDelay = 0;

    friend bool operator==(const Parameters &, const Parameters &) = default;
};

struct Statistics
{
    int solved = 0;
    int errors = 0;
    // Spent on the problems solved, counted when each was solved.
    int seconds = 0;
};

// What a screen reader is told as the drill goes on, for what a sighted
// user reads off the problem, the answer row, the answer button and the
// statistics; in words where the screen has signs and brackets that read
// badly aloud.
QString spokenProblem(const Problem &problem);
QString spokenAnswerRow(const QString &row);
// Empty where nothing on the screen changes (an empty row answered, or the
// next problem, which is told as a problem).
QString spokenVerdict(Verdict verdict, const Statistics &statistics);

class Session : public QObject
{
    Q_OBJECT

public:
    // Without a source of its own the session draws from the clock.
    explicit Session(std::unique_ptr<RandomSource> random = nullptr, QObject *parent = nullptr);
    ~Session() override;

    const Parameters &parameters() const { return parameters_; }
    // Taken for the next problem; the one on the screen stays.
    void setParameters(const Parameters &parameters);
    // The parameters taken, and a new problem with them at once.
    void start(const drill::Parameters &parameters);
    void setRandomSource(std::unique_ptr<RandomSource> random);

    const Problem &problem() const { return problem_; }
    const QString &answerRow() const { return answerRow_; }
    bool isSolved() const { return solved_; }
    // The last wrong text judged on this problem, so that the same text
    // sent again is not counted twice.
    const QString &lastWrongAnswer() const { return lastWrongAnswer_; }
    const Statistics &statistics() const { return statistics_; }
    // Seconds counted on the current problem so far.
    int secondsOnProblem() const { return secondsOnProblem_; }

    // The problem's clock in milliseconds, for the history. It runs by the
    // rule of the seconds the main window counts: the window says when it
    // starts and stops. A monotonic clock; tests give their own.
    using Milliseconds = std::function<qint64()>;
    void setMonotonicClock(Milliseconds now);
    void setClockRunning(bool running);
    qint64 millisecondsOnProblem() const;
    // Of the current problem: when it was first answered and when right
    // (-1 until then), the wrong answers counted as errors, in order, and
    // how often its numbers were shown again.
    qint64 millisecondsToFirstAnswer() const { return msToFirst_; }
    qint64 millisecondsToRightAnswer() const { return msToRight_; }
    const QList<qint64> &wrongAnswers() const { return wrongAnswers_; }
    int numbersShownAgain() const { return shownAgain_; }
    // "Показать числа".
    void showNumbersAgain();

    // A review of missed problems: they come next, in this order, checked
    // like any other; after the last one the drill goes on with the
    // parameters, which the review never changes.
    void startReview(const QList<Problem> &problems);
    bool inReview() const { return reviewLength_ > 0; }
    // The review problem on the screen, counted from 1, and how many in all.
    int reviewPosition() const { return reviewPosition_; }
    int reviewLength() const { return reviewLength_; }

    // A problem drawn with the parameters, with an empty answer row.
    void newProblem();
    // False, and the row unchanged, when the row is already full.
    bool typeDigit(const QString &digit);
    void eraseDigit();
    void clearAnswer();
    // Judges the row; on a solved problem the answer makes the next one.
    Verdict answer();
    // Solved problems, seconds and errors back to 0; the current problem
    // (solved or not, its last wrong answer) is untouched.
    void resetStatistics();
    // One second spent on the current problem.
    void tick();

signals:
    // A new problem, its answer row already emptied.
    void problemChanged();
    void answerRowChanged(const QString &row);
    void judged(drill::Verdict verdict);
    void statisticsChanged();
    // "Сброс статистики": the run starts anew.
    void statisticsReset();
    void parametersChanged();
    // A review began, moved on a problem, or ended.
    void reviewChanged();

private:
    void setAnswerRow(const QString &row);

    std::unique_ptr<RandomSource> random_;
    Parameters parameters_;
    Problem problem_;
    QString answerRow_;
    bool solved_ = false;
    QString lastWrongAnswer_;
    Statistics statistics_;
    int secondsOnProblem_ = 0;

    Milliseconds now_;
    bool clockRunning_ = false;
    qint64 msBanked_ = 0; // before the clock last started
    qint64 clockStartedAt_ = 0;
    qint64 msToFirst_ = -1;
    qint64 msToRight_ = -1;
    QList<qint64> wrongAnswers_;
    int shownAgain_ = 0;

    QList<Problem> reviewQueue_;
    int reviewPosition_ = 0;
    int reviewLength_ = 0;
};

} // namespace drill
