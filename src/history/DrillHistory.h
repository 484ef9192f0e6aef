// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The drill session, told to the history: every problem answered right is
// recorded with what the session knows of it (its wrong answers, its times
// on the problem's clock, the numbers shown again); the start, "Сброс
// статистики" and a review begin a run, a change of the parameters a
// segment. It only listens: the session and the windows know nothing of it.
#pragma once

#include "DrillSession.h"
#include "HistoryRecorder.h"

#include <QObject>

namespace history {

class DrillHistory : public QObject
{
    Q_OBJECT

public:
    // Both outlive this object. The run begins now.
    DrillHistory(drill::Session &session, HistoryStore &store, QObject *parent = nullptr);

private:
    DrillSettings settingsNow() const;
    void onJudged(drill::Verdict verdict);
    void onReviewChanged();

    drill::Session &session_;
    HistoryRecorder recorder_;
    bool review_ = false;
};

} // namespace history
