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
//
// SIGPIPE is ignored: a write to a reader that has gone is a failed write,
// reported as such, not the end of the program.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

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
