// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioClickPlayer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t ticksOf(PlayerClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Sees every press in the application before it is delivered. A click sounds
// at the release, a press comes tens of milliseconds earlier: enough for a
// sleeping device to be opened in time.
class PressWatcher final : public QObject
{
public:
    explicit PressWatcher(std::function<void()> onPress) : onPress(std::move(onPress)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            if (watched->isWidgetType() && watched->inherits("QAbstractButton"))
                onPress();
            break;
        default:
            break;
        }
        return false;
    }

private:
    const std::function<void()> onPress;
};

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
};

} // namespace

AudioClickPlayer::AudioClickPlayer(const QString &path, int bufferFrames, std::chrono::milliseconds idleClose)
    : AudioClickPlayer(decodeClip(path), pulseAudioStream(), sdlAudioOutput(), std::make_shared<SteadyClock>(),
                       bufferFrames, idleClose)
{
}

AudioClickPlayer::AudioClickPlayer(DecodedClip clip, std::shared_ptr<AudioOutput> output,
                                   std::shared_ptr<PlayerClock> clock, int bufferFrames,
                                   std::chrono::milliseconds idleClose)
    : AudioClickPlayer(std::move(clip), nullptr, std::move(output), std::move(clock), bufferFrames, idleClose)
{
}

AudioClickPlayer::AudioClickPlayer(DecodedClip clip, std::shared_ptr<ClipStream> stream,
                                   std::shared_ptr<AudioOutput> output, std::shared_ptr<PlayerClock> clock,
                                   int bufferFrames, std::chrono::milliseconds idleClose)
    : decoded(std::move(clip))
    , bufferFrames(bufferFrames)
    , idleClose(idleClose)
    , stream(std::move(stream))
    , output(std::move(output))
    , clock(std::move(clock))
    , voice(decoded.samples)
{
    worker = std::thread([this] { run(); });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        pressWatcher = std::make_unique<PressWatcher>([this] { buttonPressed(); });
        app->installEventFilter(pressWatcher.get());
    }
}

AudioClickPlayer::~AudioClickPlayer()
{
    pressWatcher.reset();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void AudioClickPlayer::request(bool withPlay)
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

void AudioClickPlayer::setMaySound(std::function<bool()> predicate)
{
    maySound = std::move(predicate);
}

void AudioClickPlayer::buttonPressed()
{
    if (!maySound || maySound())
        prepare();
}

void AudioClickPlayer::prepare()
{
    request(false);
}

void AudioClickPlayer::play()
{
    request(true);
}

bool AudioClickPlayer::startClip()
{
    if (streamOpen.load(std::memory_order_relaxed)) {
        if (!stream->write(decoded.samples))
            return false;
        const auto length = std::chrono::nanoseconds(std::int64_t(decoded.frames()) * 1000000000
                                                     / std::max(1, decoded.rate));
        streamClipEndsNs.store(ticksOf(clock->now()) + length.count(), std::memory_order_relaxed);
        startQueuedNs.store(nowNs(), std::memory_order_relaxed);
        return true;
    }
    output->lock();
    voice.start();
    output->unlock();
    return true;
}

bool AudioClickPlayer::isSounding() const
{
    if (streamOpen.load(std::memory_order_relaxed))
        return ticksOf(clock->now()) < streamClipEndsNs.load(std::memory_order_relaxed);
    output->lock();
    const bool sounding = voice.isSounding();
    output->unlock();
    return sounding;
}

void AudioClickPlayer::run()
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

        lock.unlock();
        QString error;
        const bool opened = openDevice(&error);
        lock.lock();
        if (!opened) {
            openError = error;
            state.store(DeviceState::Failed, std::memory_order_release);
            changed.notify_all();
            // Nothing more to do but wait for the end.
            clock->wait(changed, lock, [this] { return stopping; });
            return;
        }
        if (playPending)
            startClip();
        playPending = false;
        lastUse = clock->now();
        state.store(DeviceState::Open, std::memory_order_release);
        if (!streamOpen.load(std::memory_order_relaxed))
            output->resume();
        changed.notify_all();

        // Open until a whole idle period passes without a click, and the
        // last one has sounded.
        for (;;) {
            const auto deadline = lastUse + idleClose;
            if (clock->waitUntil(changed, lock, deadline, [this] { return stopping || deviceLost; }))
                break;
            if (clock->now() < lastUse + idleClose)
                continue;
            if (isSounding()) {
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

void AudioClickPlayer::closeDevice(std::unique_lock<std::mutex> &lock)
{
    const bool ending = stopping;
    state.store(DeviceState::Closed, std::memory_order_release);
    lock.unlock();

    if (ending) {
        // The exit button ticks and the program ends right after: let a
        // sounding click run out (tens of milliseconds) instead of cutting it,
        // but never wait longer than that for it.
        const int frames = obtainedFrames.load();
        const auto buffer = std::chrono::microseconds(
            std::int64_t(frames) * 1000000 / std::max(1, obtainedRate.load()));
        const auto clipLength = std::chrono::microseconds(
            std::int64_t(decoded.frames()) * 1000000 / std::max(1, decoded.rate));
        const auto deadline =
            clock->now() + std::min<std::chrono::microseconds>(clipLength + 3 * buffer, MaxPlayOutAtExit);
        bool sounding = true;
        bool waited = false;
        while (clock->now() < deadline) {
            sounding = isSounding();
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
    if (streamOpen.load(std::memory_order_relaxed)) {
        stream->close();
    } else {
        output->close();
        // The callback is gone: a clip cut at the end must not resume later.
        voice.stop();
    }

    lock.lock();
    changed.notify_all();
}

bool AudioClickPlayer::openDevice(QString *error)
{
    const AudioOutput::Format wanted{decoded.rate, decoded.channels, bufferFrames, 0};
    AudioOutput::Format granted;
    QStringList reasons;
    bool opened = false;
    if (stream) {
        QString why;
        opened = stream->open(wanted, &granted, &why);
        if (!opened)
            reasons << QStringLiteral("sound server: ") + why;
    }
    streamOpen.store(opened, std::memory_order_release);
    if (!opened && output) {
        QString why;
        opened = output->open(wanted, &AudioClickPlayer::fill, this, &granted, &why);
        if (opened) {
            // Paused still: the callback does not run yet.
            voice.leadIn(std::size_t(granted.leadInFrames) * std::size_t(std::max(1, granted.channels)));
        } else {
            reasons << why;
        }
    }
    if (!opened) {
        *error = reasons.join(QStringLiteral("; "));
        return false;
    }
    obtainedFrames.store(granted.bufferFrames, std::memory_order_release);
    obtainedRate.store(granted.rate, std::memory_order_release);
    return true;
}

void AudioClickPlayer::fill(void *userdata, std::uint8_t *stream, int len)
{
    auto *self = static_cast<AudioClickPlayer *>(userdata);
    if (self->voice.fill(reinterpret_cast<std::int16_t *>(stream), std::size_t(len) / sizeof(std::int16_t)))
        self->startQueuedNs.store(nowNs(), std::memory_order_relaxed);
}

bool AudioClickPlayer::waitForDevice(int timeoutMs) const
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [this] { return state.load(std::memory_order_acquire) != DeviceState::Opening; });
    return hasDevice();
}

QString AudioClickPlayer::deviceError() const
{
    std::lock_guard lock(mutex);
    return openError;
}

std::chrono::steady_clock::time_point AudioClickPlayer::lastStartQueued() const
{
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(startQueuedNs.load(std::memory_order_relaxed)));
}
