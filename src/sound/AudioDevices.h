// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the click player plays on and goes by: the two ways to play (a sound
// server's stream, handed each click whole, and a device that pulls its
// buffers) and the clock of the player's thread. The program's back-ends and
// the tests' hand-driven ones implement them; the player only uses them.
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

// An audio device that pulls its buffers: opened when a click may come,
// calling back for each buffer on a thread of its own while it runs, closed
// when the clicks stop. SDL2 is the program's; tests put a device of their
// own in its place to drive the buffers by hand.
class AudioOutput
{
public:
    // Fills `len` bytes at `stream` with the next buffer; runs with the
    // device's lock held.
    using Callback = void (*)(void *userdata, std::uint8_t *stream, int len);
    struct Format
    {
        int rate = 0;
        int channels = 0;
        int bufferFrames = 0;
        // Frames of silence the device must be handed after it opened before
        // the first sound, or it drops the sound's start (see
        // ClickVoice::leadIn); 0 for most devices.
        int leadInFrames = 0;
    };

    virtual ~AudioOutput() = default;
    // Opens the device for signed 16-bit samples at exactly the wanted rate
    // and channels, so that the callback deals in the clip's own format;
    // `granted` gets what it chose. Paused until resume(), so that a click
    // that opened it is in place before the first buffer. False, with the
    // reason, when there is no device.
    virtual bool open(const Format &wanted, Callback callback, void *userdata, Format *granted,
                      QString *error) = 0;
    virtual void resume() = 0;
    // Once it returns, the callback runs no more.
    virtual void close() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // On the player's own thread, as it ends.
    virtual void threadEnding() {}
};

// A sound server's stream that is handed each click whole, at the moment of
// the click, to play from the very next sample it plays: no device buffer
// stands between the click and the ear, and an idle stream has nothing to
// ask for. PulseAudio's is the program's; tests put one of their own in its
// place.
class ClipStream
{
public:
    virtual ~ClipStream() = default;
    // Connects a stream for signed 16-bit samples at the wanted rate and
    // channels. `granted` gets them, and as its bufferFrames how much the
    // server plays ahead of what it was handed: what the end of the player
    // still waits for after the clip's own length. False, with the reason,
    // when no server answers or another way to play was asked for.
    virtual bool open(const AudioOutput::Format &wanted, AudioOutput::Format *granted, QString *error) = 0;
    // Replaces whatever the server would play from its next sample on with
    // these samples; returns at once. The samples are copied. False when the
    // stream is gone (the server went away): the player then opens a device
    // again, the stream or the other.
    virtual bool write(std::span<const std::int16_t> samples) = 0;
    // Whatever is still queued is dropped.
    virtual void close() = 0;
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
// everything else (ALSA alone, or the driver SDL_AUDIODRIVER names). Both
// libraries are loaded when the device is first opened, not with the program.
std::shared_ptr<ClipStream> pulseAudioStream();
std::shared_ptr<AudioOutput> sdlAudioOutput();
