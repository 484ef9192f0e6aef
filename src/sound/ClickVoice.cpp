// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ClickVoice.h"

#include <algorithm>
#include <cstring>

// start() and stop() only set state; fill() acts on it, spending owed silence first, then
// advancing through the clip until it ends.
void ClickVoice::start()
{
    position = 0;
    playing = true;
    startPending = true;
}

void ClickVoice::stop()
{
    playing = false;
    startPending = false;
}

bool ClickVoice::fill(std::int16_t *out, std::size_t count)
{
    // With 500 samples owed and buffers of 384, the first is all silence and the second starts the
    // clip after 116.
    std::size_t done = std::min(count, silenceOwed);
    silenceOwed -= done;
    std::memset(out, 0, done * sizeof(std::int16_t));
    bool started = false;
    if (playing && done < count) {
        const std::size_t copied = std::min(count - done, samples.size() - position);
        std::memcpy(out + done, samples.data() + position, copied * sizeof(std::int16_t));
        position += copied;
        done += copied;
        if (position >= samples.size())
            playing = false;
        // A buffer filled by the lead-in never gets here, so the start stays pending.
        started = startPending;
        startPending = false;
    }
    std::memset(out + done, 0, (count - done) * sizeof(std::int16_t));
    return started;
}
