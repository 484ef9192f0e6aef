// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// TForm1, the main window, and the drill state it carries.
//
// The drill's state lives in this window's public fields, where the settings
// window reaches it through the global Form1. The arithmetic lives in
// DrillCore: a click arrives in one of the handlers below, the handler hands
// the fields to a core function and paints what comes back. No handler
// computes a problem, an answer or a statistic itself.
//
// Dependencies run one way: the settings window knows this window (it sets
// the parameters, starts problems and resets the statistics); this window
// knows the settings and help windows only as windows to show. The click
// sound comes from clicksound, like every window's.
#pragma once

#include "ClickPlayer.h"
#include "DrillCore.h"
#include "ui_MainWindow.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

// A timer with the integer Tag the problem clock counts its seconds in.
class TTimer : public QTimer
{
public:
    using QTimer::QTimer;
    int Tag = 0;
};

class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Drill parameters, copied in by the settings window's SetPar.
    int CountN = 0;
    int Oper = 0;
    int TmVN = 0;

    // The current problem.
    int X = 0;
    int Y = 0;
    int Z = 0;
    bool Verno = false;
    QString NeVrSTR;
    bool TimerEn = false;

    // The run's statistics.
    int Pr = 0;
    int Er = 0;
    int Tm = 0;

    TTimer *Timer1 = nullptr; // counts a problem's seconds in its Tag
    TTimer *TimerVN = nullptr; // hides the numbers once per start
    std::unique_ptr<ClickPlayer> MediaPlayer1;
    std::unique_ptr<drill::RandomSource> Random;

    // The windows "Цифролов" and "справка" open, set by whoever makes them.
    QPointer<QWidget> SettingsWindow;
    QPointer<QWidget> HelpWindow;

    // How FormCreate opens the click sound; tests put a recording player here.
    static ClickPlayerFactory &playerFactory();
    // The clip's path beside the executable.
    static QString clickSoundPath();

    void BeginGame();
    // "Сброс статистики": problems, time and errors back to 0, in that
    // order, with their labels; the current problem is left alone.
    void ResetStatistics();
    // The statistics line from Pr, Er and Tm; labels whose text stays the
    // same are not touched.
    void PaintStatistics();
    // The answer row's text, told to screen readers as it changes.
    void SetAnswerRow(const QString &row);

    // Event handlers.
    void FormCreate();
    void FormActivate();
    void FormDeactivate();
    void Timer1Timer();
    void TimerVNTimer();
    void ButtonVNClick();
    void Button13Click();
    void ButtonHelpClick();
    void ButtonExitClick();
    void Button1Click(QPushButton *Sender);
    void Button10Click();
    void Button11Click();
    void Button12Click();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void paintAnswerButton(drill::AnswerState state);
};

extern TForm1 *Form1;
