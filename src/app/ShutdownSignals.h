// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// SIGTERM (the desktop logging out, `kill`), SIGINT (Ctrl+C in a terminal)
// and SIGHUP (the terminal closed) end the program the way "выход" does, so
// that the settings are kept exactly as after a normal exit. The handler
// only writes the signal's number into a pipe; the event loop reads it and
// runs the given action on the GUI thread.
//
// A second signal of the same kind, while the first is being handled, ends
// the program at once: a shutdown that hangs can still be stopped.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// A write into a pipe or FIFO whose reader has gone (the state file linked
// to a FIFO, the log sent into `| head`) fails with EPIPE, and is reported
// where it happens like any failed write; the SIGPIPE that comes with it
// would end the program on the spot. Ignored for the whole run, from before
// the first line of output to after the state is written at the end.
void ignoreBrokenPipes();

class ShutdownSignals final : public QObject
{
public:
    explicit ShutdownSignals(std::function<void()> onSignal, QObject *parent = nullptr);
    ~ShutdownSignals() override;

    ShutdownSignals(const ShutdownSignals &) = delete;
    ShutdownSignals &operator=(const ShutdownSignals &) = delete;

private:
    void readSignal();

    std::function<void()> onSignal;
    QSocketNotifier *notifier = nullptr;
};
