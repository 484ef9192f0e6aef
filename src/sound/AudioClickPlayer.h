// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The click sound as the program plays it: the clip decoded into memory when
// it is opened, and played as one voice that a click restarts, through a
// sound server's stream where one answers (PulseAudio, or PipeWire's pulse)
// and through SDL2's audio everywhere else.
#pragma once

#include "ClickPlayer.h"
#include "ClipDecoder.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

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
    virtual bool open(const AudioOutput::Format &wanted, AudioOutput::Format *granted,
                      QString *error) = 0;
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

class AudioClickPlayer final : public ClickPlayer
{
public:
    // Frames per buffer of a device that pulls buffers (SDL2): ~8.7 ms at
    // 44.1 kHz. Through a sound server SDL keeps about one and a half of
    // them queued ahead of a click; at 256 frames and fewer a busy server
    // runs it dry in the middle of clicks, at 384 it did not.
    static constexpr int DefaultBufferFrames = 384;
    // How long the device stays open after the last click. An open device
    // wakes the process for every buffer even when it plays silence, so a
    // trainer left on screen closes it; a press on a button opens it again
    // before the click that follows the release.
    static constexpr std::chrono::milliseconds DefaultIdleClose{10000};
    // How long the end of the player waits for a sounding clip: the exit
    // button's own tick is heard whole, anything longer is cut so that the
    // program does not outlive its window.
    static constexpr std::chrono::milliseconds MaxPlayOutAtExit{100};
    // How long the end of the player waits for its thread, in real time: the
    // window is gone and the settings are written by then, and a sound
    // library that waits for a stopped server (SDL2's ALSA plugin for
    // PulseAudio has no time limit) must not keep the process alive. A
    // thread still busy then is left to the process's end.
    static constexpr std::chrono::milliseconds MaxWaitForThreadAtExit = MaxPlayOutAtExit;
    // How long a device that pulls buffers may take to open before the
    // player gives up on it for good; the stream has a limit of its own.
    static constexpr std::chrono::milliseconds MaxDeviceOpen{2000};

    // Decodes the clip here, so that a bad file fails the caller at once.
    // The audio device is opened on a thread of the player's own, on the
    // first prepare() or play(), so that a slow sound server never holds up
    // a window: PulseAudio's stream when a server answers, SDL2's device
    // otherwise. If neither can be opened, play() stays silent for good; a
    // device that has not opened within MaxDeviceOpen counts as none.
    explicit AudioClickPlayer(const QString &path, int bufferFrames = DefaultBufferFrames,
                              std::chrono::milliseconds idleClose = DefaultIdleClose);
    // The same with the clip decoded already, on the device and clock given.
    AudioClickPlayer(DecodedClip clip, std::shared_ptr<AudioOutput> output, std::shared_ptr<PlayerClock> clock,
                     int bufferFrames = DefaultBufferFrames,
                     std::chrono::milliseconds idleClose = DefaultIdleClose);
    // The stream is tried first, the device when the stream will not open;
    // either may be null.
    AudioClickPlayer(DecodedClip clip, std::shared_ptr<ClipStream> stream, std::shared_ptr<AudioOutput> output,
                     std::shared_ptr<PlayerClock> clock, int bufferFrames = DefaultBufferFrames,
                     std::chrono::milliseconds idleClose = DefaultIdleClose);
    // Lets a sounding click play out (at most MaxPlayOutAtExit) and closes
    // the device; waits for the player's thread at most
    // MaxWaitForThreadAtExit.
    ~AudioClickPlayer() override;

    AudioClickPlayer(const AudioClickPlayer &) = delete;
    AudioClickPlayer &operator=(const AudioClickPlayer &) = delete;

    // Starts opening the device if it is closed, and keeps an open one open
    // for another idle period; returns at once. Called on a press only when
    // the click that follows will sound, so that with the sound switched off
    // no audio library is loaded.
    void prepare() override;
    // Rewinds the voice to the first sample and lets it play; returns at
    // once. With the device closed the clip starts as soon as it is open.
    void play() override;

    // Blocks while the device is being opened (at most the timeout); true
    // when it is open. The program never calls it; tests and the benchmark do.
    bool waitForDevice(int timeoutMs) const;
    bool hasDevice() const;
    // Whether the open device is the stream (rather than the device that
    // pulls buffers); false while none is open.
    bool onStream() const;
    // Why no device could be opened: each way's reason. Said once on the
    // debug log as well, when it happens.
    QString deviceError() const;

    const DecodedClip &clip() const;
    // What the device granted; 0 until it was first opened.
    int deviceBufferFrames() const;
    int deviceRate() const;

    // When the first samples of a restarted clip were last handed to the
    // device (to the stream, or by the audio thread to the pulling device);
    // the epoch until the first play reached it.
    std::chrono::steady_clock::time_point lastStartQueued() const;

private:
    // What the player's thread uses: shared with it, so that a thread left
    // stuck in a sound library at the end never sees it destroyed.
    struct Core;

    const std::shared_ptr<Core> core;
    std::thread worker;
};
