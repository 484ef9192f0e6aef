// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ShutdownSignals.h"

#include "AppLog.h"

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

// Only the signals' concern: the end of a session reaches the program as
// SIGTERM, and the normal end of the event loop writes the state.
struct ShutdownSignals::Watch
{
    std::function<void()> onEnd;
    QSocketNotifier *notifier = nullptr;
};

ShutdownSignals::ShutdownSignals(std::function<void()> onEnd, std::function<void()> /*storeNow*/,
                                 QObject *parent)
    : QObject(parent)
    , watch(std::make_unique<Watch>(Watch{std::move(onEnd)}))
{
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp, "tsifrolov: no pipe for the shutdown signals (%s); they end the program at once",
                  std::strerror(errno));
        return;
    }
    watch->notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(watch->notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        bool received = false;
        while (::read(pipeFds[0], &byte, 1) == 1)
            received = true;
        if (received && watch->onEnd)
            watch->onEnd();
    });

    struct sigaction sa = {};
    sa.sa_handler = &deliverSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signo : handled)
        ::sigaction(signo, &sa, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    if (watch->notifier) {
        for (const int signo : handled)
            ::signal(signo, SIG_DFL);
        delete watch->notifier;
        for (int &fd : pipeFds) {
            ::close(fd);
            fd = -1;
        }
    }
}
