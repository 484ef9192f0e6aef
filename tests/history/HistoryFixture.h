// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the history suites share: a clock the test sets, the history's log
// lines, and files read and written as plain bytes.
#pragma once

#include "HistoryStore.h"
#include "SqliteDatabase.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTimeZone>

namespace historytest {

// A local time three hours ahead of UTC, whatever the machine's zone.
inline QDateTime at(const QDate &date, int hour = 12, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone(3 * 3600));
}

struct ManualClock
{
    QDateTime now = at(QDate(2026, 3, 10));
    history::Clock clock()
    {
        return [this] { return now; };
    }
};

// The history's warnings and notes; the rest goes on as before.
class LogLines
{
public:
    LogLines()
    {
        instance() = this;
        previous_ = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }
    QStringList warnings() const
    {
        QMutexLocker lock(&mutex_);
        return warnings_;
    }

private:
    static LogLines *&instance()
    {
        static LogLines *current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogLines *self = instance();
        if (self && context.category && QByteArray(context.category) == "tsifrolov.history") {
            QMutexLocker lock(&self->mutex_);
            if (type == QtWarningMsg || type == QtCriticalMsg)
                self->warnings_.append(message);
        }
        if (self && self->previous_)
            self->previous_(type, context, message);
    }

    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList warnings_;
};

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A problem as the store takes it, with the fields that tell rows apart.
inline history::ProblemRecord problem(const QDateTime &when, qint64 x, qint64 y, qint64 rightMs,
                                      QList<qint64> wrong = {}, int operation = 1, int digits = 2,
                                      int segment = 1, bool review = false)
{
    history::ProblemRecord p;
    p.answeredMs = when.toMSecsSinceEpoch();
    p.localDate = when.date();
    p.segment = segment;
    p.review = review;
    p.operation = operation;
    p.digits = digits;
    p.x = x;
    p.y = y;
    p.result = operation == 1 ? x + y : operation == 2 ? x - y : operation == 3 ? x * y : x / y;
    p.wrongAnswers = std::move(wrong);
    p.msToFirstAnswer = rightMs / 2;
    p.msToRightAnswer = rightMs;
    return p;
}

} // namespace historytest
