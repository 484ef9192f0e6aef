// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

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
