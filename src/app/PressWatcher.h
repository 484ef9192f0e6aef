// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Sees every press on a button in the application before it is delivered. A
// click sounds at the release, the press comes tens of milliseconds earlier:
// enough for a sleeping audio device to be opened in time.
#pragma once

#include <QObject>

#include <functional>

class PressWatcher final : public QObject
{
public:
    // Watches the whole application from now on, until it is destroyed;
    // onPress runs on the GUI thread, before the button sees the press.
    PressWatcher(QObject *parent, std::function<void()> onPress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const std::function<void()> onPress;
};
