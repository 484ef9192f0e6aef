// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ClickSound.h"
#include "DrillHistory.h"
#include "DrillSession.h"
#include "HistoryStore.h"
#include "StateStore.h"

#include <memory>

class HelpWindow;
class MainWindow;
class SettingsDialog;
namespace history {
class HistoryWindow;
}

// The program's windows and what they share: the store of the dialog's
// choices, the click with its player, the drill session and the history it
// is recorded in. It makes them, wires them together and owns them; main and
// the tests ask it for them.
class AppWindows
{
public:
    // The player sounds every window's click; none keeps them silent.
    explicit AppWindows(std::unique_ptr<ClickPlayer> player = nullptr);
    ~AppWindows();
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;

    MainWindow *mainWindow() const { return main_.get(); }
    SettingsDialog *settingsDialog() const { return settings_.get(); }
    HelpWindow *helpWindow() const { return help_.get(); }
    history::HistoryWindow *historyWindow() const { return historyWindow_.get(); }
    history::HistoryStore &history() { return history_; }
    drill::Session &session() { return session_; }
    ClickSound &click() { return click_; }
    StateStore &store() { return states_; }

    // Writes the state file now, as the windows' destruction would: for an
    // end of the program that never comes back to destroy them.
    void storeNow();

private:
    // Declared before the windows, so that they go after them: the dialog's
    // destruction writes its choices into the store, and every window may
    // click up to its end.
    StateStore states_; // in this user's configuration folder
    ClickSound click_;
    drill::Session session_;
    // Opened on the first record or the first look at the window, not here.
    history::HistoryStore history_;
    history::DrillHistory drillHistory_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<SettingsDialog> settings_;
    std::unique_ptr<HelpWindow> help_;
    std::unique_ptr<history::HistoryWindow> historyWindow_;
};
