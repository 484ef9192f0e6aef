// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ClickVoice.h"

#include <algorithm>
#include <cstring>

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
    std::size_t copied = 0;
    bool started = false;
    if (playing) {
        copied = std::min(count, samples.size() - position);
        std::memcpy(out, samples.data() + position, copied * sizeof(std::int16_t));
        position += copied;
        if (position >= samples.size())
            playing = false;
        started = startPending;
        startPending = false;
    }
    std::memset(out + copied, 0, (count - copied) * sizeof(std::int16_t));
    return started;
}
