// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Programs started as a user starts them, each with a home of its own in a
// scratch folder, and what /proc tells about them.

#include "Report.h"

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace bench {

// The whole file; empty when it cannot be read.
std::string readFile(const std::string &path);

std::string baseName(const std::string &path);

// A new folder under the temporary folder, gone with everything in it at the
// end unless kept. Throws std::runtime_error when it cannot be made.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string &prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::string &path() const { return dir; }
    bool keep = false;

private:
    std::string dir;
};

// Makes `home` with its configuration and runtime folders and returns the
// environment a program on the X display `display` gets there: nothing of
// this process's own, so that every program and every run starts alike.
std::vector<std::string> programEnvironment(const std::string &home, const std::string &display);

// Starts argv[0] (a path) with exactly `env`, its output appended to `log`
// (its standard output to `stdoutFd` instead when that is given); it is
// killed if this process dies. `forked`, when given, is set right before the
// fork, after everything the child needs is ready. -1 with errno set when no
// process could be made.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &log,
            int stdoutFd = -1, Clock::time_point *forked = nullptr);

// Kills the process and reaps it; nothing for pid <= 0.
void stop(pid_t pid);

// A number in kB (or any count) after `key` in a status-like file; -1
// without the key.
long statusKb(const std::string &file, const char *key);

// utime + stime in clock ticks, from a stat file (the process's counts every
// thread, the ended ones included); -1 when unreadable.
long statTicks(const std::string &file);

struct ThreadSample
{
    std::string name;
    long switches = 0; // voluntary + nonvoluntary: its wake-ups
    long involuntary = 0;
    long ticks = 0;
    long long runNs = 0; // schedstat's time on the CPU
};

// Every live thread of the process by id, the main thread's under the
// process's id.
std::map<int, ThreadSample> sampleThreads(pid_t pid);

} // namespace bench
