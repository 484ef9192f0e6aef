// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the click player plays on and goes by: the one interface of its ways
// to play, and the clock of its thread. The program's back-ends and the
// tests' hand-driven ones implement them; the player only uses them.
#pragma once

#include "Result.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

// A way to play the click, handed each click whole at the moment of the
// click, to sound from the very next sample it plays: a sound server's stream
// (PulseAudio's), or a device that pulls its buffers on a thread of its own
// (SDL2's), which copies the clip out of it buffer by buffer. Opened when a
// click may come, closed when the clicks stop. Tests put ones of their own in
// their place.
class AudioOutput
{
public:
    struct Format
    {
        int rate = 0;
        int channels = 0;
        // How far behind a write the sound can still be: the server's play
        // ahead, or the device's buffer. What the end of the player still
        // waits for once the clip has been played out.
        int bufferFrames = 0;
    };

    virtual ~AudioOutput() = default;
    // Opens for signed 16-bit samples at exactly the wanted rate and
    // channels, the clip's own format, and gives what it chose. Silent until
    // the first write. Fails with the reason when there is none to be had (no
    // server answers, no device, or another way was asked for).
    virtual Result<Format> open(const Format &wanted) = 0;
    // Replaces whatever would sound from the next sample on with these
    // samples, so that a click during the last one restarts it; returns at
    // once. The samples stay the caller's, unchanged, until close(). False
    // when the output is gone (the server went away): the player then opens
    // one again.
    virtual bool write(std::span<const std::int16_t> samples) = 0;
    // Whether samples of the last write are still to be played.
    virtual bool isSounding() const = 0;
    // Whatever is still to be played is dropped; once it returns, the
    // samples written are read no more.
    virtual void close() = 0;
    // When the first samples of the last write went to the device, for the
    // benchmark; the epoch until a write reached it.
    virtual std::chrono::steady_clock::time_point lastStart() const { return {}; }
    // On the player's own thread, as it ends.
    virtual void threadEnding() {}
};

// The time the player's thread goes by: when to close the idle device and
// how long the end waits for a sounding click. The program's is the steady
// clock; tests move one by hand.
class PlayerClock
{
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~PlayerClock() = default;
    virtual time_point now() const = 0;
    // Block on `cv`, with `lock` held on entry and on return, until `done()`;
    // waitUntil() also returns when the clock reached `deadline`, and says
    // whether `done()` holds.
    virtual void wait(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                      const std::function<bool()> &done) = 0;
    virtual bool waitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                           time_point deadline, const std::function<bool()> &done) = 0;
    virtual void sleepFor(std::chrono::microseconds duration) = 0;
    // Blocks on `cv` until `done()` or the deadline, like waitUntil(), while
    // the thread is busy with a device that is being opened rather than idle.
    virtual bool waitForOpening(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                                time_point deadline, const std::function<bool()> &done) = 0;
    // Blocks the end of the player on `cv` until `done()`, but never longer
    // than the program's exit may wait for the player's thread, which can be
    // stuck in a sound library; whether `done()` holds.
    virtual bool waitForThread(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                               const std::function<bool()> &done) = 0;
};

// The program's ways to play: a PulseAudio stream, used when a server
// answers and SDL_AUDIODRIVER does not ask for SDL by name; SDL2's audio for
// everything else (ALSA alone, or the driver SDL_AUDIODRIVER names; on
// Windows, where there is no PulseAudio, always: WASAPI). Both libraries are
// loaded when the device is first opened, not with the program.
std::shared_ptr<AudioOutput> pulseAudioStream();
std::shared_ptr<AudioOutput> sdlAudioOutput();
