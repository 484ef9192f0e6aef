// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The click sound as the program plays it: the clip decoded into memory with
// libmpg123 when it is opened, and played through SDL2's audio as one voice
// that a click restarts.
#pragma once

#include "ClickPlayer.h"
#include "ClickVoice.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A decoded clip: interleaved signed 16-bit samples.
struct DecodedClip
{
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

// How much of the file is decoded. A click lasts tens of milliseconds; a long
// file put in its place (a song) is cut here rather than held whole in memory
// and played to its end.
constexpr int MaxClipSeconds = 2;

// Decodes the MP3 file, its first MaxClipSeconds at most. Throws
// std::runtime_error with "File not found" when there is no such file, and
// with the decoder's message (after the file's name) when it holds no
// playable MP3 audio or ends short of what it announces within that span.
DecodedClip decodeClip(const QString &path);

// The audio device as the player's thread uses it: opened when a click may
// come, pulling buffers from a callback on a thread of its own while it runs,
// closed when the clicks stop. SDL2 is the program's; tests put a device of
// their own in its place to drive the buffers by hand.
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
};

class SdlClickPlayer final : public ClickPlayer
{
public:
    // Frames per device buffer: ~12 ms at 44.1 kHz, short enough for a click
    // to answer at once, long enough not to starve on a busy desktop.
    static constexpr int DefaultBufferFrames = 512;
    // How long the device stays open after the last click. An open device
    // wakes the process for every buffer even when it plays silence, so a
    // trainer left on screen closes it; a press on a button opens it again
    // before the click that follows the release.
    static constexpr std::chrono::milliseconds DefaultIdleClose{10000};
    // How long the end of the player waits for a sounding clip: the exit
    // button's own tick is heard whole, anything longer is cut so that the
    // program does not outlive its window.
    static constexpr std::chrono::milliseconds MaxPlayOutAtExit{100};

    // Decodes the clip here, so that a bad file fails the caller at once.
    // The audio device is opened on a thread of the player's own, on the
    // first prepare() or play(), so that a slow sound server never holds up
    // a window; if none can be opened, play() stays silent for good.
    explicit SdlClickPlayer(const QString &path, int bufferFrames = DefaultBufferFrames,
                            std::chrono::milliseconds idleClose = DefaultIdleClose);
    // The same with the clip decoded already, on the device and clock given.
    SdlClickPlayer(DecodedClip clip, std::shared_ptr<AudioOutput> output, std::shared_ptr<PlayerClock> clock,
                   int bufferFrames = DefaultBufferFrames,
                   std::chrono::milliseconds idleClose = DefaultIdleClose);
    ~SdlClickPlayer() override;

    SdlClickPlayer(const SdlClickPlayer &) = delete;
    SdlClickPlayer &operator=(const SdlClickPlayer &) = delete;

    // Asked on every press of a button, on the caller's thread: whether the
    // click that follows can sound at all. Only then does the press wake the
    // device, so that with the sound switched off nothing of SDL is loaded.
    // Unset, every press counts.
    void setMaySound(std::function<bool()> maySound);

    // Starts opening the device if it is closed, and keeps an open one open
    // for another idle period; returns at once.
    void prepare() override;
    // Rewinds the voice to the first sample and lets it play; returns at
    // once. With the device closed the clip starts as soon as it is open.
    void play() override;

    // Blocks while the device is being opened (at most the timeout); true
    // when it is open. The program never calls it; tests and the benchmark do.
    bool waitForDevice(int timeoutMs) const;
    bool hasDevice() const { return state.load(std::memory_order_acquire) == DeviceState::Open; }
    QString deviceError() const;

    const DecodedClip &clip() const { return decoded; }
    // What the device granted; 0 until it was first opened.
    int deviceBufferFrames() const { return obtainedFrames.load(std::memory_order_acquire); }
    int deviceRate() const { return obtainedRate.load(std::memory_order_acquire); }

    // When the audio thread last handed the first samples of a restarted clip
    // to the device; the epoch until the first play reached it.
    std::chrono::steady_clock::time_point lastStartQueued() const;

private:
    enum class DeviceState { Closed, Opening, Open, Failed };

    void run();
    bool openDevice(QString *error);
    void closeDevice(std::unique_lock<std::mutex> &lock);
    void startClip();
    // Whether the callback is still copying the clip out, asked under the
    // device lock.
    bool isSounding() const;
    void request(bool withPlay);
    void buttonPressed();
    static void fill(void *self, std::uint8_t *stream, int len);

    DecodedClip decoded;
    const int bufferFrames;
    const std::chrono::milliseconds idleClose;
    const std::shared_ptr<AudioOutput> output;
    const std::shared_ptr<PlayerClock> clock;

    // Played by the device's callback and restarted by startClip(), always
    // under the device lock; it plays `decoded`.
    ClickVoice voice;
    std::atomic<std::int64_t> startQueuedNs{0};

    // The rest is shared by the caller's thread and the player's own thread,
    // under `mutex`; `state` is also read without it.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::atomic<DeviceState> state{DeviceState::Closed};
    bool openRequested = false;
    bool playPending = false;
    bool stopping = false;
    PlayerClock::time_point lastUse;
    std::atomic<int> obtainedFrames{0};
    std::atomic<int> obtainedRate{0};
    QString openError;
    // Only on the caller's thread, like the press watcher that asks it.
    std::function<bool()> maySound;
    std::unique_ptr<QObject> pressWatcher;
    std::thread worker;
};
