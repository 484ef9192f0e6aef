// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppWindows.h"

#include "HelpWindow.h"
#include "HistoryWindow.h"
#include "MainWindow.h"
#include "SettingsDialog.h"

AppWindows::AppWindows(std::unique_ptr<ClickPlayer> player)
    : states_(statefile::configFolder())
    , click_(std::move(player))
    , drillHistory_(session_, history_)
    , main_(std::make_unique<MainWindow>(session_, click_))
    , settings_(std::make_unique<SettingsDialog>(states_, click_))
    , help_(std::make_unique<HelpWindow>(click_))
    , historyWindow_(std::make_unique<history::HistoryWindow>(history_, [this] { click_.click(); }))
{
    main_->setCompanions(settings_.get(), help_.get(), historyWindow_.get());
    // The history opens at what is being practised, and its "Повторить
    // ошибки" brings the misses to the main window.
    const auto followDrill = [this] {
        const drill::Parameters &p = session_.parameters();
        historyWindow_->setDrillSettings(drill::effectiveOperation(p.operation),
                                         drill::effectiveDigits(p.digits));
    };
    QObject::connect(&session_, &drill::Session::parametersChanged, historyWindow_.get(), followDrill);
    QObject::connect(historyWindow_.get(), &history::HistoryWindow::reviewRequested, &session_,
                     [this](const QList<history::ReviewProblem> &misses) {
                         QList<drill::Problem> problems;
                         for (const history::ReviewProblem &m : misses) {
                             drill::Problem p;
                             p.x = int(m.x);
                             p.y = int(m.y);
                             p.z = int(m.result);
                             p.op = drill::effectiveOperation(m.operation);
                             p.digits = m.digits;
                             problems.append(p);
                         }
                         session_.startReview(problems);
                     });
    QObject::connect(settings_.get(), &SettingsDialog::parametersChosen, &session_, &drill::Session::start);
    QObject::connect(settings_.get(), &SettingsDialog::statisticsResetRequested, &session_,
                     &drill::Session::resetStatistics);
    // "Сброс статистики" only where there is something to reset.
    const auto statisticsShown = [this] {
        const drill::Statistics &s = session_.statistics();
        settings_->setStatisticsEmpty(s.solved == 0 && s.errors == 0 && s.seconds == 0);
    };
    QObject::connect(&session_, &drill::Session::statisticsChanged, settings_.get(), statisticsShown);
    statisticsShown();
    // The first problem, with the choices the dialog brought back.
    session_.start(settings_->parameters());
    followDrill();
}

AppWindows::~AppWindows()
{
    // The dialog's destruction writes its choices while the others still
    // stand, as at any other moment of the run.
    historyWindow_.reset();
    help_.reset();
    settings_.reset();
    main_.reset();
}

void AppWindows::storeNow()
{
    settings_->writeStateAtExit();
}
