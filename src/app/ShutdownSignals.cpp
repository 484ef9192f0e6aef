// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ShutdownSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler may use nothing but the write end.
int pipeFds[2] = {-1, -1};

extern "C" void deliverSignal(int signo)
{
    // The signal may interrupt code that has yet to read errno after a failed call, and write()
    // could overwrite it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

void ignoreBrokenPipes()
{
    ::signal(SIGPIPE, SIG_IGN);
}

ShutdownSignals::ShutdownSignals(std::function<void()> action, QObject *parent)
    : QObject(parent)
    , onSignal(std::move(action))
{
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the draining loop in
    // readSignal() stops once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("tsifrolov: no pipe for the shutdown signals (%s); they end the program at once",
                 std::strerror(errno));
        return;
    }
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);

    struct sigaction sa
    {
    };
    sa.sa_handler = &deliverSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND works per signal: a second SIGTERM meets the default action, while a SIGINT
    // after one SIGTERM still goes through the pipe.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signo : handled)
        ::sigaction(signo, &sa, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    if (!notifier)
        return;
    // Handlers go before the pipe closes, or a late signal would write into a closed or reused
    // descriptor.
    for (const int signo : handled)
        ::signal(signo, SIG_DFL);
    delete notifier;
    for (int &fd : pipeFds) {
        ::close(fd);
        fd = -1;
    }
}

void ShutdownSignals::readSignal()
{
    unsigned char byte = 0;
    bool received = false;
    // Drains everything, so SIGTERM and SIGINT arriving together leave two bytes but run the
    // action once.
    while (::read(pipeFds[0], &byte, 1) == 1)
        received = true;
    if (received && onSignal)
        onSignal();
}
