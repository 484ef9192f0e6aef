// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The player's clock and its ways to play, driven by hand: time moves when the
// test says so, a device plays a buffer when the test pulls one, and a sound
// server's stream keeps what it was handed. What the player does then does not
// depend on how busy the machine is.

#include "AudioClickPlayer.h"
#include "ClickVoice.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

// The player's clock, moved only by the test, or by the player's own sleeps.
// It notes when the player's thread has looked at the time and gone back to
// waiting, so that a test can tell "not yet" from "not at all".
class HandClock final : public PlayerClock
{
public:
    time_point now() const override { return time_point(std::chrono::nanoseconds(ns.load())); }

    void wait(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
              const std::function<bool()> &done) override
    {
        park(cv, lock, time_point::max(), done);
    }

    bool waitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline,
                   const std::function<bool()> &done) override
    {
        return park(cv, lock, deadline, done);
    }

    // Only the end of the player sleeps: time passes at once, and the device
    // plays what falls into it.
    void sleepFor(std::chrono::microseconds duration) override
    {
        ns += std::chrono::nanoseconds(duration).count();
        if (whileSleeping)
            whileSleeping(duration);
    }

    // Not idle: the player's thread waits for a device being opened, and a
    // test that settles waits until it is done with it.
    bool waitForOpening(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline,
                        const std::function<bool()> &done) override
    {
        waiterMutex = lock.mutex();
        waiterCv = &cv;
        cv.wait(lock, [&] { return done() || now() >= deadline; });
        return done();
    }

    // In real time: a thread stuck in a device is stuck in real time.
    bool waitForThread(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
                       const std::function<bool()> &done) override
    {
        return cv.wait_for(lock, threadWait, done);
    }

    // Moves the time on, wakes the player's thread and returns once that has
    // seen the new time and waits again; false if it never does.
    [[nodiscard]] bool advance(std::chrono::milliseconds by)
    {
        {
            // Under the player's lock, so that the thread cannot miss the
            // change between looking at the time and going to sleep.
            std::unique_lock<std::mutex> playerLock;
            if (std::mutex *m = waiterMutex.load())
                playerLock = std::unique_lock(*m);
            ns += std::chrono::nanoseconds(by).count();
        }
        if (std::condition_variable *cv = waiterCv.load())
            cv->notify_all();
        return settle();
    }

    // Whether the player's thread is waiting for the time or an event, having
    // seen the present time.
    [[nodiscard]] bool settle()
    {
        std::unique_lock lock(m);
        return parkedCv.wait_for(lock, 10s, [this] { return parked && seen == ns.load(); });
    }

    std::function<void(std::chrono::microseconds)> whileSleeping;
    // How long the end of the player waits for its thread; long enough for
    // any busy machine, unless a test means it to give up.
    std::chrono::milliseconds threadWait{10s};

private:
    bool park(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline,
              const std::function<bool()> &done)
    {
        waiterMutex = lock.mutex();
        waiterCv = &cv;
        bool isDone = false;
        cv.wait(lock, [&] {
            isDone = done();
            const bool due = now() >= deadline;
            {
                std::lock_guard g(m);
                parked = !isDone && !due;
                seen = ns.load();
            }
            parkedCv.notify_all();
            return isDone || due;
        });
        return isDone;
    }

    // Not at the epoch, which the player reads as "never".
    std::atomic<std::int64_t> ns{std::chrono::nanoseconds(1000s).count()};
    std::atomic<std::mutex *> waiterMutex{nullptr};
    std::atomic<std::condition_variable *> waiterCv{nullptr};
    std::mutex m;
    std::condition_variable parkedCv;
    bool parked = false;
    std::int64_t seen = -1;
};

// An audio device that plays a buffer when the test says so, and keeps all
// it played.
class HandDevice final : public AudioOutput
{
public:
    Result<Format> open(const Format &wanted) override
    {
        gate(Hold::Open);
        std::lock_guard g(audio);
        ++opened;
        if (!refusal.isEmpty())
            return Failure{refusal};
        format = wanted;
        isOpen = true;
        return format;
    }

    bool write(std::span<const std::int16_t> samples) override
    {
        std::lock_guard g(audio);
        voice.start(samples);
        return true;
    }

    bool isSounding() const override
    {
        std::lock_guard g(audio);
        return voice.isSounding();
    }

    // When a pull last handed out a clip's first samples, in real time.
    std::chrono::steady_clock::time_point lastStart() const override
    {
        std::lock_guard g(audio);
        return started;
    }

    void close() override
    {
        gate(Hold::Close);
        std::lock_guard g(audio);
        isOpen = false;
        voice.stop();
        ++closed;
    }

    // A driver that waits for a stopped sound server: open() or close()
    // blocks, without a time limit, until release().
    enum class Hold { Nothing, Open, Close };
    void hold(Hold what)
    {
        std::lock_guard g(gateMutex);
        held = what;
    }
    void release()
    {
        {
            std::lock_guard g(gateMutex);
            held = Hold::Nothing;
        }
        gateCv.notify_all();
    }
    // Whether a call is blocked in the driver, after up to ten seconds of
    // waiting for one to get there.
    bool waitUntilBlocked()
    {
        std::unique_lock l(gateMutex);
        return gateCv.wait_for(l, 10s, [this] { return blocked > 0; });
    }
    bool isBlocked() const
    {
        std::lock_guard g(gateMutex);
        return blocked > 0;
    }

    // One period of the device: a buffer copied out of the last clip
    // written, as the device's thread asks for it; nothing while the device
    // is closed.
    std::vector<std::int16_t> pull()
    {
        std::lock_guard g(audio);
        if (!isOpen)
            return {};
        // Not silence to start with: the voice has to write every sample.
        std::vector<std::int16_t> buffer(std::size_t(format.bufferFrames * format.channels), 0x5555);
        if (voice.fill(buffer.data(), buffer.size()))
            started = std::chrono::steady_clock::now();
        played.insert(played.end(), buffer.begin(), buffer.end());
        return buffer;
    }

    // The buffers that fall into that much playing time.
    void runFor(std::chrono::microseconds duration)
    {
        const auto period = bufferLength();
        behind += duration;
        while (period.count() > 0 && behind >= period) {
            behind -= period;
            pull();
        }
    }

    std::chrono::microseconds bufferLength() const
    {
        std::lock_guard g(audio);
        return std::chrono::microseconds(std::int64_t(format.bufferFrames) * 1000000
                                         / std::max(1, format.rate));
    }

    std::size_t bufferSamples() const
    {
        std::lock_guard g(audio);
        return std::size_t(format.bufferFrames * format.channels);
    }

    bool isOpenNow() const
    {
        std::lock_guard g(audio);
        return isOpen;
    }

    int opens() const
    {
        std::lock_guard g(audio);
        return opened;
    }

    int closes() const
    {
        std::lock_guard g(audio);
        return closed;
    }

    std::vector<std::int16_t> heard() const
    {
        std::lock_guard g(audio);
        return played;
    }

    QString refusal; // set: no device to be had, for this reason

private:
    void gate(Hold what)
    {
        std::unique_lock l(gateMutex);
        if (held != what)
            return;
        ++blocked;
        gateCv.notify_all();
        gateCv.wait(l, [&] { return held != what; });
        --blocked;
    }

    mutable std::mutex gateMutex;
    std::condition_variable gateCv;
    Hold held = Hold::Nothing;
    int blocked = 0;

    mutable std::mutex audio; // the device's lock, held while a buffer is copied out
    ClickVoice voice; // what pull() copies out, as SDL2's output has it
    std::chrono::steady_clock::time_point started;
    Format format;
    bool isOpen = false;
    int opened = 0;
    int closed = 0;
    std::vector<std::int16_t> played;
    std::chrono::microseconds behind{0}; // only runFor(), on one thread at a time
};

// A sound server's stream that keeps every clip it is handed, with the
// player's time at the moment.
class HandStream final : public AudioOutput
{
public:
    struct Write
    {
        std::vector<std::int16_t> samples;
        PlayerClock::time_point at;
    };

    explicit HandStream(std::shared_ptr<const PlayerClock> clock)
        : clock(std::move(clock))
    {
    }

    Result<Format> open(const Format &wanted) override
    {
        std::lock_guard g(m);
        ++opened;
        if (!refusal.isEmpty())
            return Failure{refusal};
        format = {wanted.rate, wanted.channels, latencyFrames};
        isOpen = true;
        return format;
    }

    bool write(std::span<const std::int16_t> samples) override
    {
        std::lock_guard g(m);
        if (!isOpen || gone)
            return false;
        writes.push_back({{samples.begin(), samples.end()}, clock->now()});
        started = std::chrono::steady_clock::now();
        return true;
    }

    // The last write, in real time.
    std::chrono::steady_clock::time_point lastStart() const override
    {
        std::lock_guard g(m);
        return started;
    }

    // Until the last clip's length has passed since it was written, by the
    // player's clock: the server plays in real time.
    bool isSounding() const override
    {
        std::lock_guard g(m);
        if (writes.empty())
            return false;
        const Write &last = writes.back();
        const auto length = std::chrono::nanoseconds(std::int64_t(last.samples.size()) * 1000000000
                                                     / std::max(1, format.rate * format.channels));
        return clock->now() < last.at + length;
    }

    void close() override
    {
        std::lock_guard g(m);
        isOpen = false;
        ++closed;
        closedAt = clock->now();
    }

    // The server goes away: what is written now is lost, and a new stream
    // is refused for this reason.
    void vanish(const QString &reason)
    {
        std::lock_guard g(m);
        gone = true;
        refusal = reason;
    }

    void refuse(const QString &reason)
    {
        std::lock_guard g(m);
        refusal = reason;
    }

    bool isOpenNow() const
    {
        std::lock_guard g(m);
        return isOpen;
    }

    int opens() const
    {
        std::lock_guard g(m);
        return opened;
    }

    int closes() const
    {
        std::lock_guard g(m);
        return closed;
    }

    std::vector<Write> written() const
    {
        std::lock_guard g(m);
        return writes;
    }

    PlayerClock::time_point lastClosed() const
    {
        std::lock_guard g(m);
        return closedAt;
    }

    // How far ahead the server plays, as it grants it.
    static constexpr int latencyFrames = 441;

private:
    const std::shared_ptr<const PlayerClock> clock;
    mutable std::mutex m;
    QString refusal;
    Format format;
    std::chrono::steady_clock::time_point started;
    bool gone = false;
    bool isOpen = false;
    int opened = 0;
    int closed = 0;
    PlayerClock::time_point closedAt;
    std::vector<Write> writes;
};
