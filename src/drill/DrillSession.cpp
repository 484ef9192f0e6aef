// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DrillSession.h"

#include "DrillLog.h"

#include <QElapsedTimer>

namespace drill {

// Runs one drill session, from drawing a problem to judging its answer, and puts the result into
// Russian sentences for a screen reader. A new problem comes from the review queue while that
// holds any, otherwise from the generator, and it resets everything kept per problem. Answering
// compares the trimmed row with the stored result, updates the totals and only then emits signals,
// so slots read finished state. Time is kept twice: whole seconds arrive through ticks and feed
// the statistics, while milliseconds come from a clock that the caller starts and stops.
Q_LOGGING_CATEGORY(lcDrill, "tsifrolov.drill", QtInfoMsg)

namespace {

qint64 monotonicMilliseconds()
{
    // QElapsedTimer's clock is monotonic; its epoch is what counts.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

// "1 секунда", "3 секунды", "5 секунд", "21 секунда", "12 секунд".
QString seconds(int n)
{
    // The last two digits rule out the teens: 21 gives "секунда" but 11 gives "секунд", and 22
    // gives "секунды" but 112 gives "секунд".
    const int lastTwo = n % 100;
    const int last = n % 10;
    const char *word = "секунд";
    if (last == 1 && lastTwo != 11)
        word = "секунда";
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = "секунды";
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(word);
}

} // namespace

QString spokenProblem(const Problem &problem)
{
    QString operation;
    switch (effectiveOperation(problem.op)) {
    case Subtraction:
        operation = QStringLiteral("минус");
        break;
    case Multiplication:
        operation = QStringLiteral("умножить на");
        break;
    case Division:
        operation = QStringLiteral("разделить на");
        break;
    default:
        operation = QStringLiteral("плюс");
        break;
    }
    return QStringLiteral("Пример: %1 %2 %3").arg(problem.x).arg(operation).arg(problem.y);
}

QString spokenAnswerRow(const QString &row)
{
    return row.isEmpty() ? QStringLiteral("Ответ пуст") : QStringLiteral("Ответ: ") + row;
}

QString spokenVerdict(Verdict verdict, const Statistics &statistics)
{
    switch (verdict) {
    case Verdict::Right: {
        QString said = QStringLiteral("Верно! Примеров: %1. Ошибок: %2. Время: %3")
                           .arg(statistics.solved)
                           .arg(statistics.errors)
                           .arg(seconds(statistics.seconds));
        // The average needs at least one solved problem to divide by, and it drops the fraction:
        // 50 seconds over 3 problems is told as 16.
        if (statistics.solved > 0)
            said += QStringLiteral(", на пример %1").arg(seconds(statistics.seconds / statistics.solved));
        return said + QLatin1Char('.');
    }
    case Verdict::Wrong:
        return QStringLiteral("Ошибка! Введите верный ответ. Ошибок: %1.").arg(statistics.errors);
    case Verdict::RepeatedWrong:
        // Not counted again, but the user pressed and hears that it is still wrong.
        return QStringLiteral("Ошибка! Введите верный ответ.");
    case Verdict::NextProblem:
    case Verdict::Ignored:
        break;
    }
    return {};
}

// A null source is replaced here and in setRandomSource, so newProblem can dereference random_
// without a check.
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
    // Calling an empty std::function throws, so an empty clock falls back to the default one.
    now_ = now ? std::move(now) : Milliseconds(&monotonicMilliseconds);
}

void Session::setClockRunning(bool running)
{
    // A second start would move clockStartedAt_ forward and lose the stretch already running; a
    // second stop would bank the same stretch twice.
    if (running == clockRunning_)
        return;
    if (running)
        clockStartedAt_ = now_();
    else
        msBanked_ += now_() - clockStartedAt_;
    clockRunning_ = running;
}

// Adds the running stretch to the banked ones: started at 1000, stopped at 4000 and started again
// at 9000, the clock reads 3500 at 9500.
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
    // An empty list leaves the current problem, and a review under way, as they are.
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
    // Taken before the branch below can zero reviewLength_, so that the end of a review is
    // signalled too. With two problems the position goes 1, 2, and the next call returns it to 0.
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
    // The clock may still be running from the previous problem; moving its start to now keeps that
    // time out of this one.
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
        // Still negative only if no wrong answer came first, in which case both times are equal.
        if (msToFirst_ < 0)
            msToFirst_ = msToRight_;
        ++statistics_.solved;
        // Seconds enter the total only on solving, including those spent on wrong attempts.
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
    // A repeated wrong answer changes no count, so there is nothing to repaint.
    if (verdict != Verdict::RepeatedWrong)
        emit statisticsChanged();
    return verdict;
}

void Session::resetStatistics()
{
    // secondsOnProblem_ is kept, so time already spent on an unsolved problem still joins the new
    // total once it is solved.
    statistics_ = {};
    emit statisticsReset();
    emit statisticsChanged();
}

void Session::tick()
{
    ++secondsOnProblem_;
}

} // namespace drill
