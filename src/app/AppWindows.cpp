// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppWindows.h"

#include "HelpWindow.h"
#include "MainWindow.h"
#include "SettingsDialog.h"

AppWindows::AppWindows(std::unique_ptr<ClickPlayer> player)
    : states_(statefile::configFolder())
    , click_(std::move(player))
    , main_(std::make_unique<MainWindow>(session_, click_))
    , settings_(std::make_unique<SettingsDialog>(states_, click_))
    , help_(std::make_unique<HelpWindow>(click_))
{
    main_->setCompanions(settings_.get(), help_.get());
    QObject::connect(settings_.get(), &SettingsDialog::parametersChosen, &session_, &drill::Session::start);
    QObject::connect(settings_.get(), &SettingsDialog::statisticsResetRequested, &session_,
                     &drill::Session::resetStatistics);
    // The first problem, with the choices the dialog brought back.
    session_.start(settings_->parameters());
}

AppWindows::~AppWindows()
{
    // The dialog's destruction writes its choices while the others still
    // stand, as at any other moment of the run.
    help_.reset();
    settings_.reset();
    main_.reset();
}

void AppWindows::storeNow()
{
    settings_->writeStateAtExit();
}
