// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "StateStore.h"

// The program's three windows, created in their fixed order (main, settings,
// help) with the global references set as each one is made, and destroyed in
// reverse order. The settings window's creation already needs Form1, and the
// store of the windows' states, made first and gone last.
class AppForms
{
public:
    AppForms();
    ~AppForms();
    AppForms(const AppForms &) = delete;
    AppForms &operator=(const AppForms &) = delete;

    // Writes the state file now, as the windows' destruction would: for an
    // end of the program that never comes back to destroy them.
    void storeNow();

private:
    // In this user's configuration folder, as the environment names it when
    // the windows are made.
    StateStore store;
};
