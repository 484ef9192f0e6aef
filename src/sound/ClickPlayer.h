// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>
#include <memory>

// The one voice that ticks on a click. play() stops whatever is sounding,
// rewinds to the first sample and starts again, so rapid clicks restart the
// tick instead of layering copies; it never waits for the audio device.
class ClickPlayer
{
public:
    virtual ~ClickPlayer() = default;
    virtual void play() = 0;
    // A hint that a click may follow soon (a button is being pressed): a
    // player that lets its device sleep wakes it now.
    virtual void prepare() {}
};

// Opens the clip at the given path; throws std::runtime_error with a message
// for the user when the file is missing or cannot be decoded.
using ClickPlayerFactory = std::function<std::unique_ptr<ClickPlayer>(const QString &path)>;
