// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The one voice the click plays on where a device pulls its buffers (SDL2's):
// the clip last written, copied out buffer by buffer as the device's callback
// asks. Kept apart from the device and its thread so that it can be run
// buffer by buffer, by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Not thread-safe: the device's callback runs fill() on the device's thread,
// so every call comes under the device's lock, or while the device is closed.
// SDL2's output plays through it; tests' devices that pull buffers too.
class ClickVoice
{
public:
    // The samples stay the caller's and must outlive their use; interleaved,
    // in the device's own format, so that fill() only copies them.
    ClickVoice() = default;
    explicit ClickVoice(std::span<const std::int16_t> samples)
        : samples(samples)
    {
    }

    // From the first sample again at the next buffer, cutting whatever was
    // sounding: rapid clicks restart the tick instead of layering copies.
    void start();
    // The same with these samples from now on.
    void start(std::span<const std::int16_t> clip)
    {
        samples = clip;
        start();
    }
    // Silent from the next buffer on, and no start left over for a device
    // opened later: the device that was to play it is gone.
    void stop();
    // Whether clip samples are still to be handed out.
    bool isSounding() const { return playing; }
    // A stream that was just opened loses the first samples it is handed when
    // they carry sound (SDL's PulseAudio driver writes behind the server's
    // read position until the stream has taken some silence): this many
    // samples of silence go out before a clip may start, beginning with the
    // next buffer. A clip started meanwhile waits for them, whole.
    void leadIn(std::size_t samples) { silenceOwed = samples; }

    // One device buffer of `count` samples: any lead-in still owed, the
    // clip's next samples, then exact zeros. True when the buffer carries the
    // first samples of a clip started since the last fill, the moment the
    // click reaches the device.
    bool fill(std::int16_t *out, std::size_t count);

private:
    std::span<const std::int16_t> samples;
    std::size_t position = 0;
    bool playing = false;
    bool startPending = false;
    std::size_t silenceOwed = 0;
};
