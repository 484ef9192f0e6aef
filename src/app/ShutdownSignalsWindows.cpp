// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ShutdownSignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

// Windows sends WM_ENDSESSION to every top-level window of the program, Qt's
// hidden ones included, and ends the process once they have all returned
// from it. The first one with a "yes, it ends" is taken; Qt's own handling
// (aboutToQuit, a quit() that never gets to run) still follows it.
struct ShutdownSignals::Watch final : QAbstractNativeEventFilter
{
    Watch(std::function<void()> onEnd, std::function<void()> storeNow)
        : onEnd(std::move(onEnd))
        , storeNow(std::move(storeNow))
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (ended || eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE)
            return false;
        ended = true;
        if (onEnd)
            onEnd();
        if (storeNow)
            storeNow();
        return false;
    }

    std::function<void()> onEnd;
    std::function<void()> storeNow;
    bool ended = false;
};

void ignoreBrokenPipes()
{
}

ShutdownSignals::ShutdownSignals(std::function<void()> onEnd, std::function<void()> storeNow, QObject *parent)
    : QObject(parent)
    , watch(std::make_unique<Watch>(std::move(onEnd), std::move(storeNow)))
{
    QCoreApplication::instance()->installNativeEventFilter(watch.get());
}

ShutdownSignals::~ShutdownSignals()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(watch.get());
}
