// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The program's three windows, created in their fixed order (main, settings,
// help) with the global references set as each one is made, and destroyed in
// reverse order. The settings window's creation already needs Form1.
class AppForms
{
public:
    AppForms();
    ~AppForms();
    AppForms(const AppForms &) = delete;
    AppForms &operator=(const AppForms &) = delete;
};
