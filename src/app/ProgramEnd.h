// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The last part of the program's end, which the program itself does not run.
//
// - Qt's X11 platform ends the program with exit(1) when the X server goes
//   away ("The X11 connection broke"): no event loop returns and no window
//   is destroyed, only the exit handlers run. An ExitHook is one of them
//   while it lives, so that the settings confirmed and not yet written are
//   written on that way out too.
// - After the windows are gone and the settings written, what is left of the
//   end is Qt's and the libraries' own clean-up. A sound library stuck in
//   the session bus (a stopped D-Bus daemon) holds libdbus's lock, and Qt's
//   D-Bus thread, which that clean-up waits for, waits on the same lock.
//   endWithin() ends the process with its status if that clean-up takes
//   longer than a moment; nothing of the user's is left to lose by then.
#pragma once

#include <chrono>
#include <functional>

class ExitHook
{
public:
    // `atExit` runs if the process calls exit() while this object lives; at
    // most one hook lives at a time.
    explicit ExitHook(std::function<void()> atExit);
    ~ExitHook();
    ExitHook(const ExitHook &) = delete;
    ExitHook &operator=(const ExitHook &) = delete;
};

// How long the clean-up after the windows may take before endWithin() cuts
// it short: Qt's and the libraries' clean-up takes some milliseconds, a
// sanitizer's leak check a few hundred.
inline constexpr std::chrono::milliseconds CleanUpGrace{1500};

// From now on, the process ends with `status` after `grace` at the latest.
void endWithin(std::chrono::milliseconds grace, int status);
