// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioClickPlayer.h"
#include "SoundLog.h"
#include "SoundSystem.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {

class SteadyClock final : public PlayerClock
{
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }

    void wait(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
              const std::function<bool()> &done) override
    {
        cv.wait(lock, done);
    }

    bool waitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline,
                   const std::function<bool()> &done) override
    {
        return cv.wait_until(lock, deadline, done);
    }

    void sleepFor(std::chrono::microseconds duration) override { std::this_thread::sleep_for(duration); }

    bool waitForOpening(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline,
                        const std::function<bool()> &done) override
    {
        return cv.wait_until(lock, deadline, done);
    }

    bool waitForThread(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                       const std::function<bool()> &done) override
    {
        return cv.wait_for(lock, AudioClickPlayer::MaxWaitForThreadAtExit, done);
    }
};

} // namespace

struct AudioClickPlayer::Core : std::enable_shared_from_this<Core>
{
    enum class DeviceState { Closed, Opening, Open, Failed };

    Core(DecodedClip clip, std::shared_ptr<AudioOutput> stream, std::shared_ptr<AudioOutput> output,
         std::shared_ptr<PlayerClock> clock, int bufferFrames, std::chrono::milliseconds idleClose)
        : decoded(std::move(clip))
        , bufferFrames(bufferFrames)
        , idleClose(idleClose)
        , stream(std::move(stream))
        , output(std::move(output))
        , clock(std::move(clock))
    {
    }

    void run();
    // With `lock` held on entry and on return.
    Result<> openDevice(std::unique_lock<std::mutex> &lock);
    Result<AudioOutput::Format> openOutput(std::unique_lock<std::mutex> &lock,
                                           const AudioOutput::Format &wanted);
    void closeDevice(std::unique_lock<std::mutex> &lock);
    // The one of the two that is open, or was last.
    AudioOutput &active() const { return streamOpen.load(std::memory_order_relaxed) ? *stream : *output; }
    // False when the output is gone (a stream whose server went away).
    bool startClip() { return active().write(decoded.samples); }
    void request(bool withPlay);
    // For a player whose thread, or a thread opening its device, was left
    // inside a sound library: never destroyed, since that thread may still
    // come back to it.
    static void keepForGood(std::shared_ptr<Core> core);

    bool hasDevice() const { return state.load(std::memory_order_acquire) == DeviceState::Open; }

    DecodedClip decoded;
    const int bufferFrames;
    const std::chrono::milliseconds idleClose;
    const std::shared_ptr<AudioOutput> stream;
    const std::shared_ptr<AudioOutput> output;
    const std::shared_ptr<PlayerClock> clock;

    // The rest is shared by the caller's thread and the player's own thread,
    // under `mutex`; `state` is also read without it.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::atomic<DeviceState> state{DeviceState::Closed};
    // Which of the two is open; set by the player's thread before the state
    // says Open.
    std::atomic<bool> streamOpen{false};
    bool openRequested = false;
    bool playPending = false;
    // The stream refused a click: close it and open a device again.
    bool deviceLost = false;
    bool stopping = false;
    // The player's thread has returned from run().
    bool finished = false;
    PlayerClock::time_point lastUse;
    std::atomic<int> obtainedFrames{0};
    std::atomic<int> obtainedRate{0};
    QString openError;
};

void AudioClickPlayer::Core::keepForGood(std::shared_ptr<Core> core)
{
    // Never freed, so that the players stay reachable until the process ends.
    static std::mutex guard;
    static auto *const kept = new std::vector<std::shared_ptr<Core>>;
    const std::lock_guard lock(guard);
    kept->push_back(std::move(core));
}

AudioClickPlayer::Devices AudioClickPlayer::programDevices()
{
    return {soundsystem::serverStream(), sdlAudioOutput(), std::make_shared<SteadyClock>()};
}

AudioClickPlayer::AudioClickPlayer(DecodedClip clip, Devices devices, int bufferFrames,
                                   std::chrono::milliseconds idleClose)
    : core(std::make_shared<Core>(std::move(clip), std::move(devices.stream), std::move(devices.output),
                                  std::move(devices.clock), bufferFrames, idleClose))
{
    // The thread holds the core too: if it is left behind at the end, what
    // it uses stays.
    worker = std::thread([core = core] {
        core->run();
        const std::lock_guard lock(core->mutex);
        core->finished = true;
        core->changed.notify_all();
    });
}

AudioClickPlayer::~AudioClickPlayer()
{
    std::unique_lock lock(core->mutex);
    core->stopping = true;
    core->changed.notify_all();
    if (core->clock->waitForThread(core->changed, lock, [this] { return core->finished; })) {
        lock.unlock();
        worker.join();
        return;
    }
    // Stuck in a sound library that waits for a server without a time limit:
    // the program ends without it.
    lock.unlock();
    worker.detach();
    Core::keepForGood(core);
}

void AudioClickPlayer::Core::request(bool withPlay)
{
    {
        std::lock_guard lock(mutex);
        lastUse = clock->now();
        switch (state.load(std::memory_order_relaxed)) {
        case DeviceState::Open:
            if (withPlay && !startClip()) {
                // Played as soon as a device is open again.
                deviceLost = true;
                playPending = true;
                break;
            }
            return;
        case DeviceState::Failed:
            return;
        case DeviceState::Opening:
            playPending = playPending || withPlay;
            return;
        case DeviceState::Closed:
            // A click that found the stream gone may still be waiting.
            playPending = playPending || withPlay;
            openRequested = true;
            state.store(DeviceState::Opening, std::memory_order_release);
            break;
        }
    }
    changed.notify_all();
}

void AudioClickPlayer::prepare()
{
    core->request(false);
}

void AudioClickPlayer::play()
{
    core->request(true);
}

void AudioClickPlayer::Core::run()
{
    const auto cleanup = qScopeGuard([this] {
        if (stream)
            stream->threadEnding();
        if (output)
            output->threadEnding();
    });
    std::unique_lock lock(mutex);
    for (;;) {
        clock->wait(changed, lock, [this] { return stopping || openRequested; });
        if (stopping)
            return;
        openRequested = false;

        const Result<> opened = openDevice(lock);
        if (!opened.ok()) {
            // Silent from now on: why, once, for whoever wonders. An opening
            // cut short by the end of the program is no failure of the device.
            if (!stopping)
                qCWarning(lcSound, "tsifrolov: no audio device, the clicks stay silent: %s",
                          qPrintable(opened.reason()));
            openError = opened.reason();
            state.store(DeviceState::Failed, std::memory_order_release);
            changed.notify_all();
            // Nothing more to do but wait for the end.
            clock->wait(changed, lock, [this] { return stopping; });
            return;
        }
        if (stopping) {
            // Opened as the program ends: closed again at once, and the
            // clicks that waited for it are not played.
            playPending = false;
            closeDevice(lock);
            return;
        }
        if (playPending)
            startClip();
        playPending = false;
        lastUse = clock->now();
        state.store(DeviceState::Open, std::memory_order_release);
        changed.notify_all();

        // Open until a whole idle period passes without a click, and the
        // last one has sounded.
        for (;;) {
            const auto deadline = lastUse + idleClose;
            if (clock->waitUntil(changed, lock, deadline, [this] { return stopping || deviceLost; }))
                break;
            if (clock->now() < lastUse + idleClose)
                continue;
            if (active().isSounding()) {
                lastUse = clock->now();
                continue;
            }
            break;
        }
        closeDevice(lock);
        if (stopping)
            return;
        if (deviceLost) {
            deviceLost = false;
            if (state.load(std::memory_order_relaxed) == DeviceState::Closed) {
                openRequested = true;
                state.store(DeviceState::Opening, std::memory_order_release);
            }
        }
    }
}

void AudioClickPlayer::Core::closeDevice(std::unique_lock<std::mutex> &lock)
{
    const bool ending = stopping;
    state.store(DeviceState::Closed, std::memory_order_release);
    lock.unlock();

    if (ending) {
        // The exit button ticks and the program ends right after: let a
        // sounding click run out (tens of milliseconds) instead of cutting it,
        // but never wait longer than that for it.
        const int frames = obtainedFrames.load();
        const auto buffer =
            std::chrono::microseconds(std::int64_t(frames) * 1000000 / std::max(1, obtainedRate.load()));
        const auto clipLength =
            std::chrono::microseconds(std::int64_t(decoded.frames()) * 1000000 / std::max(1, decoded.rate));
        const auto deadline =
            clock->now() + std::min<std::chrono::microseconds>(clipLength + 3 * buffer, MaxPlayOutAtExit);
        bool sounding = true;
        bool waited = false;
        while (clock->now() < deadline) {
            sounding = active().isSounding();
            if (!sounding)
                break;
            waited = true;
            clock->sleepFor(std::chrono::milliseconds(2));
        }
        // The clip's last buffer still has to leave the device, or the
        // stream's server has yet to play what it mixed ahead.
        if (waited && !sounding)
            clock->sleepFor(buffer);
    }
    active().close();

    lock.lock();
    changed.notify_all();
}

Result<> AudioClickPlayer::Core::openDevice(std::unique_lock<std::mutex> &lock)
{
    const AudioOutput::Format wanted{decoded.rate, decoded.channels, bufferFrames};
    AudioOutput::Format granted;
    QStringList reasons;
    bool opened = false;
    if (stream) {
        // The stream keeps its own time limit.
        lock.unlock();
        const Result<AudioOutput::Format> streamOpened = stream->open(wanted);
        lock.lock();
        opened = streamOpened.ok();
        if (opened)
            granted = streamOpened.value();
        else
            reasons << QStringLiteral("sound server: ") + streamOpened.reason();
    }
    streamOpen.store(opened, std::memory_order_release);
    if (!opened && output && !stopping) {
        const Result<AudioOutput::Format> outputOpened = openOutput(lock, wanted);
        opened = outputOpened.ok();
        if (opened)
            granted = outputOpened.value();
        else
            reasons << outputOpened.reason();
    }
    if (!opened)
        return Failure{reasons.join(QStringLiteral("; "))};
    obtainedFrames.store(granted.bufferFrames, std::memory_order_release);
    obtainedRate.store(granted.rate, std::memory_order_release);
    return {};
}

Result<AudioOutput::Format> AudioClickPlayer::Core::openOutput(std::unique_lock<std::mutex> &lock,
                                                               const AudioOutput::Format &wanted)
{
    // The device is opened on a thread of its own that this one waits for,
    // at most MaxDeviceOpen and only until the program ends: SDL2 gives its
    // drivers all the time they take, and its ALSA plugin for PulseAudio
    // waits for a stopped server until it resumes. An opening given up on
    // closes the device itself if it ever opens.
    struct Opening
    {
        bool done = false;
        bool givenUp = false;
        Result<AudioOutput::Format> opened;
    };
    const auto opening = std::make_shared<Opening>();
    std::thread opener([self = shared_from_this(), opening, wanted] {
        Result<AudioOutput::Format> opened = self->output->open(wanted);
        bool unwanted = false;
        {
            const std::lock_guard lock(self->mutex);
            unwanted = opened.ok() && opening->givenUp;
            *opening = {true, opening->givenUp, std::move(opened)};
            self->changed.notify_all();
        }
        if (unwanted)
            self->output->close();
        self->output->threadEnding();
    });
    const auto deadline = clock->now() + MaxDeviceOpen;
    clock->waitForOpening(changed, lock, deadline, [&] { return opening->done || stopping; });
    if (!opening->done) {
        opening->givenUp = true;
        opener.detach();
        keepForGood(shared_from_this());
        return Failure{stopping ? QStringLiteral("the program ended while the audio device was being opened")
                                : QStringLiteral("the audio device did not open within %1 s")
                                      .arg(double(MaxDeviceOpen.count()) / 1000)};
    }
    // Done with everything but its own end.
    lock.unlock();
    opener.join();
    lock.lock();
    return opening->opened;
}

bool AudioClickPlayer::waitForDevice(int timeoutMs) const
{
    std::unique_lock lock(core->mutex);
    core->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return core->state.load(std::memory_order_acquire) != Core::DeviceState::Opening;
    });
    return core->hasDevice();
}

bool AudioClickPlayer::hasDevice() const
{
    return core->hasDevice();
}

bool AudioClickPlayer::onStream() const
{
    return core->hasDevice() && core->streamOpen.load(std::memory_order_acquire);
}

QString AudioClickPlayer::deviceError() const
{
    std::lock_guard lock(core->mutex);
    return core->openError;
}

const DecodedClip &AudioClickPlayer::clip() const
{
    return core->decoded;
}

int AudioClickPlayer::deviceBufferFrames() const
{
    return core->obtainedFrames.load(std::memory_order_acquire);
}

int AudioClickPlayer::deviceRate() const
{
    return core->obtainedRate.load(std::memory_order_acquire);
}

std::chrono::steady_clock::time_point AudioClickPlayer::lastStartQueued() const
{
    std::chrono::steady_clock::time_point last;
    for (const auto &way : {core->stream, core->output})
        if (way)
            last = std::max(last, way->lastStart());
    return last;
}
