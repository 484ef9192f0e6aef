// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgramEnd.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

// The exit handler's only way to the hook: exit() passes nothing along. It
// holds the hook's work, no window, and only while the hook lives.
std::function<void()> *pendingAtExit = nullptr;

extern "C" void runPendingAtExit()
{
    if (!pendingAtExit)
        return;
    const std::function<void()> work = std::exchange(*pendingAtExit, {});
    pendingAtExit = nullptr;
    if (!work)
        return;
    work();
    // The rest of this end is the libraries' clean-up, which may wait on the
    // same stuck threads as after a normal end.
    endWithin(CleanUpGrace, EXIT_FAILURE);
}

} // namespace

ExitHook::ExitHook(std::function<void()> atExit)
{
    static const bool registered = std::atexit(&runPendingAtExit) == 0;
    if (registered)
        pendingAtExit = new std::function<void()>(std::move(atExit));
}

ExitHook::~ExitHook()
{
    delete pendingAtExit;
    pendingAtExit = nullptr;
}

void endWithin(std::chrono::milliseconds grace, int status)
{
    std::thread([grace, status] {
        std::this_thread::sleep_for(grace);
        std::fputs("tsifrolov: the libraries' clean-up at the end did not finish in time; ended without it\n",
                   stderr);
        std::_Exit(status);
    }).detach();
}
