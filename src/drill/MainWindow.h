// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window: the problem, the keypad, the answer button and the run's
// statistics, painted from the drill session it is handed. A click arrives
// in one of the slots below and goes to the session; the window repaints
// from the session's signals and computes nothing itself.
//
// It knows the settings dialog and the help window only as windows to show.
// The click sound comes from the ClickSound it is handed, like every
// window's.
#pragma once

#include "ClickSound.h"
#include "DrillSession.h"
#include "ui_MainWindow.h"

#include <QPointer>
#include <QWidget>

class QTimer;

class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // The session and the click outlive the window.
    MainWindow(drill::Session &session, ClickSound &click, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The windows "Цифролов", "справка" and "история" open.
    void setCompanions(QWidget *settings, QWidget *help, QWidget *history = nullptr);

    drill::Session &session() const { return session_; }
    // The form's controls, for the tests that click them.
    const Ui::MainWindow &controls() const { return ui; }
    // Whether the problem's clock runs again when the window is activated:
    // it did when the window was last left (or a problem has started since).
    bool resumesClock() const { return clockResumes; }

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private slots:
    void onProblemChanged();
    void onAnswerRowChanged(const QString &row);
    void onJudged(drill::Verdict verdict);
    void onStatisticsChanged();
    void onSecondElapsed();
    void onHideDelayElapsed();
    void onShowNumbersClicked();
    void onSettingsClicked();
    void onHelpClicked();
    void onHistoryClicked();
    void onReviewChanged();
    void onExitClicked();
    void onDigitClicked();
    void onClearClicked();
    void onEraseClicked();
    void onAnswerClicked();

private:
    void onActivated();
    void onDeactivated();
    QList<QPushButton *> digitKeys() const;
    void paintAnswerButton(drill::AnswerState state);
    void startHideDelay();
    // The problem's clock, in the timer that counts its seconds and in the
    // session that counts its milliseconds for the history.
    void runClock(bool running);
    // Tells a screen reader the answer row, when the keypad changed it
    // from `before`.
    void sayAnswerRow(const QString &before);

    Ui::MainWindow ui;
    drill::Session &session_;
    ClickSound &click;
    // Counts the seconds spent on a problem into the session.
    QTimer *secondsTimer = nullptr;
    // Hides the operands once per start.
    QTimer *hideTimer = nullptr;
    bool clockResumes = false;
    QPointer<QWidget> settingsDialog;
    QPointer<QWidget> helpWindow;
    QPointer<QWidget> historyWindow;
};
