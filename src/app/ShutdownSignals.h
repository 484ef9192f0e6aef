// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The ways the system ends the program from outside end it the way "выход"
// does, so that the settings are kept exactly as after a normal exit. One
// implementation per system:
//
// - POSIX (ShutdownSignalsPosix.cpp): SIGTERM (the desktop logging out,
//   `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal closed).
//   The handler only writes the signal's number into a pipe; the event loop
//   reads it and runs `onEnd` on the GUI thread, and the program leaves its
//   event loop and ends as after "выход". A second signal of the same kind,
//   while the first is being handled, ends the program at once: a shutdown
//   that hangs can still be stopped.
// - Windows (ShutdownSignalsWindows.cpp): logging off or shutting down
//   (WM_ENDSESSION). Windows ends the process as soon as the notice has been
//   handled, so the program never gets back to its event loop: `onEnd` runs
//   and then `storeNow`, which must leave the state file as the end of the
//   event loop would.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

// A write into a pipe or FIFO whose reader has gone (the state file linked
// to a FIFO, the log sent into `| head`) fails with EPIPE, and is reported
// where it happens like any failed write; the SIGPIPE that comes with it
// would end the program on the spot. Ignored for the whole run, from before
// the first line of output to after the state is written at the end. (No
// such signal on Windows.)
void ignoreBrokenPipes();

class ShutdownSignals final : public QObject
{
public:
    ShutdownSignals(std::function<void()> onEnd, std::function<void()> storeNow, QObject *parent = nullptr);
    ~ShutdownSignals() override;

    ShutdownSignals(const ShutdownSignals &) = delete;
    ShutdownSignals &operator=(const ShutdownSignals &) = delete;

private:
    struct Watch;
    const std::unique_ptr<Watch> watch;
};
