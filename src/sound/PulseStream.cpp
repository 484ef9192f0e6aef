// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A PulseAudio stream behind AudioOutput: each click is written whole at the
// stream's read index, so that the server plays it from its very next sample
// (rewinding what it had mixed ahead, if need be) and a click during the last
// one restarts it. Between clicks the stream holds nothing and asks for
// nothing. Measured through a private server (bench_sound_server), a click so
// written sounds about 1 ms after it is made; SDL's device buffer, which the
// server's queue comes on top of, costs 13 ms and more at any size that is
// not damaged by a busy server.

#include "AudioDevices.h"
#include "SoundLibrary.h"

#include <QtGlobal>

#include <pulse/pulseaudio.h>

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

// How far ahead of the ear the server may mix for this stream (it mixes a
// quarter of it at a time). What is mixed ahead is rewritten when a click
// comes, but not always all of it: measured warm, the click sounded after a
// median 0.8 ms and p90 3 ms at 10 ms, p90 10 ms at 20 ms, median 7 ms at
// 40 ms, and a p90 of 1.5 ms at 5 ms, where the server wakes every
// millisecond while the stream is open.
constexpr std::chrono::milliseconds TargetLatency{10};
// What a stream is handed in its first moments loses the first quarter of
// the target latency (measured: 2.5 ms at 10 ms, 5 ms at 20 ms; nothing two
// milliseconds later). A click written that early is preceded by silence,
// which is lost instead.
constexpr std::chrono::milliseconds FreshStreamAge{10};
constexpr std::chrono::milliseconds FreshStreamLeadIn{5};
// A server that has not answered by then is taken for none.
constexpr std::chrono::seconds ConnectTimeout{2};

struct PulseLibrary : SoundLibrary
{
    PulseLibrary()
        : SoundLibrary({QStringLiteral("pulse"), 0}, StaysLoaded)
    {
    }

    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_new);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_free);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_start);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_stop);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_lock);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_unlock);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_wait);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_signal);
    TSIFROLOV_SOUND_FUNCTION(pa_threaded_mainloop_get_api);
    TSIFROLOV_SOUND_FUNCTION(pa_context_new);
    TSIFROLOV_SOUND_FUNCTION(pa_context_set_state_callback);
    TSIFROLOV_SOUND_FUNCTION(pa_context_connect);
    TSIFROLOV_SOUND_FUNCTION(pa_context_get_state);
    TSIFROLOV_SOUND_FUNCTION(pa_context_errno);
    TSIFROLOV_SOUND_FUNCTION(pa_context_disconnect);
    TSIFROLOV_SOUND_FUNCTION(pa_context_unref);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_new);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_set_state_callback);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_connect_playback);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_get_state);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_get_buffer_attr);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_write);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_disconnect);
    TSIFROLOV_SOUND_FUNCTION(pa_stream_unref);
    TSIFROLOV_SOUND_FUNCTION(pa_strerror);
};

// Loaded on the first open that wants it, like SDL2, and never unloaded nor
// destroyed: a library that ran threads and registered its exit work is not
// safely taken out of a process, and a thread left inside it when the
// program ends may still come back to it while the program's statics go.
const PulseLibrary &pulse()
{
    static const PulseLibrary &library = *new PulseLibrary;
    return library;
}

class PulseStream final : public AudioOutput
{
public:
    ~PulseStream() override { teardown(); }

    Result<Format> open(const Format &wanted) override
    {
        // Whoever names an SDL driver wants SDL to play: the tests' dummy and
        // disk drivers, or a user's choice.
        if (!qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) {
            return Failure{QStringLiteral("SDL_AUDIODRIVER asks for SDL")};
        }
        const PulseLibrary &pa = pulse();
        if (const Result<> loaded = pa.loaded(); !loaded.ok())
            return Failure{loaded.reason()};
        const Result<Format> opened = connect(wanted);
        if (!opened.ok())
            teardown();
        return opened;
    }

    bool write(std::span<const std::int16_t> samples) override
    {
        const PulseLibrary &pa = pulse();
        const bool fresh = std::chrono::steady_clock::now() - readyAt < FreshStreamAge;
        pa.pa_threaded_mainloop_lock(mainloop);
        bool written = pa.pa_stream_get_state(stream) == PA_STREAM_READY;
        pa_seek_mode_t seek = PA_SEEK_RELATIVE_ON_READ;
        if (written && fresh) {
            written = pa.pa_stream_write(stream, leadIn.data(), leadIn.size() * sizeof(std::int16_t), nullptr,
                                         0, seek)
                      == 0;
            seek = PA_SEEK_RELATIVE;
        }
        written = written
                  && pa.pa_stream_write(stream, samples.data(), samples.size_bytes(), nullptr, 0, seek) == 0;
        pa.pa_threaded_mainloop_unlock(mainloop);
        if (written) {
            // Played from now on, at the stream's rate.
            const auto now = std::chrono::steady_clock::now();
            const auto length = std::chrono::nanoseconds(std::int64_t(samples.size()) * 1000000000
                                                         / std::max(1, rate * channels));
            startNs.store(now.time_since_epoch().count());
            endsAt.store((now + length).time_since_epoch().count());
        }
        return written;
    }

    bool isSounding() const override
    {
        return std::chrono::steady_clock::now().time_since_epoch().count() < endsAt.load();
    }

    std::chrono::steady_clock::time_point lastStart() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(startNs.load()));
    }

    void close() override { teardown(); }

private:
    static void wake(void *self)
    {
        auto *s = static_cast<PulseStream *>(self);
        pulse().pa_threaded_mainloop_signal(s->mainloop, 0);
    }

    // With the mainloop's lock held: waits until `ready()`, or false with the
    // reason once `failed()` says there is one or the time is up.
    template <typename Ready, typename Failed>
    Result<> waitFor(Ready ready, Failed failed)
    {
        const PulseLibrary &pa = pulse();
        for (;;) {
            if (ready())
                return {};
            const QString reason = failed();
            if (!reason.isEmpty()) {
                return Failure{reason};
            }
            if (timedOut) {
                return Failure{QStringLiteral("the sound server did not answer within %1 s")
                                   .arg(ConnectTimeout.count())};
            }
            pa.pa_threaded_mainloop_wait(mainloop);
        }
    }

    Result<Format> connect(const Format &wanted)
    {
        const PulseLibrary &pa = pulse();
        mainloop = pa.pa_threaded_mainloop_new();
        if (!mainloop) {
            return Failure{QStringLiteral("no PulseAudio main loop")};
        }
        if (pa.pa_threaded_mainloop_start(mainloop) < 0) {
            pa.pa_threaded_mainloop_free(mainloop);
            mainloop = nullptr;
            return Failure{QStringLiteral("the PulseAudio main loop did not start")};
        }
        pa.pa_threaded_mainloop_lock(mainloop);
        const struct Unlock
        {
            const PulseLibrary &pa;
            pa_threaded_mainloop *m;
            ~Unlock() { pa.pa_threaded_mainloop_unlock(m); }
        } unlock{pa, mainloop};

        pa_mainloop_api *api = pa.pa_threaded_mainloop_get_api(mainloop);
        timeval deadline{};
        ::gettimeofday(&deadline, nullptr);
        deadline.tv_sec += ConnectTimeout.count();
        timedOut = false;
        timer = api->time_new(
            api, &deadline,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *self) {
                static_cast<PulseStream *>(self)->timedOut = true;
                wake(self);
            },
            this);

        context = pa.pa_context_new(api, "tsifrolov");
        if (!context) {
            return Failure{QStringLiteral("no PulseAudio context")};
        }
        const auto contextChanged = [](pa_context *, void *self) { wake(self); };
        pa.pa_context_set_state_callback(context, contextChanged, this);
        // No server is started for the click: without one, SDL2 plays.
        if (pa.pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return Failure{QString::fromUtf8(pa.pa_strerror(pa.pa_context_errno(context)))};
        }
        const auto contextFailed = [&] {
            const pa_context_state_t s = pa.pa_context_get_state(context);
            return PA_CONTEXT_IS_GOOD(s) ? QString()
                                         : QString::fromUtf8(pa.pa_strerror(pa.pa_context_errno(context)));
        };
        if (Result<> ready =
                waitFor([&] { return pa.pa_context_get_state(context) == PA_CONTEXT_READY; }, contextFailed);
            !ready.ok())
            return Failure{ready.reason()};

        const pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(wanted.rate), std::uint8_t(wanted.channels)};
        stream = pa.pa_stream_new(context, "click", &spec, nullptr);
        if (!stream) {
            return Failure{QString::fromUtf8(pa.pa_strerror(pa.pa_context_errno(context)))};
        }
        const auto streamChanged = [](pa_stream *, void *self) { wake(self); };
        pa.pa_stream_set_state_callback(stream, streamChanged, this);
        const std::uint32_t frameBytes = std::uint32_t(wanted.channels) * sizeof(std::int16_t);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(std::int64_t(wanted.rate) * TargetLatency.count() / 1000) * frameBytes;
        // Plays whatever it is handed at once, and never waits to fill up
        // again after it ran dry, which it does after every click.
        attr.prebuf = 0;
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        if (pa.pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
            < 0) {
            return Failure{QString::fromUtf8(pa.pa_strerror(pa.pa_context_errno(context)))};
        }
        const auto streamFailed = [&] {
            const pa_stream_state_t s = pa.pa_stream_get_state(stream);
            return PA_STREAM_IS_GOOD(s) ? contextFailed()
                                        : QString::fromUtf8(pa.pa_strerror(pa.pa_context_errno(context)));
        };
        if (Result<> ready =
                waitFor([&] { return pa.pa_stream_get_state(stream) == PA_STREAM_READY; }, streamFailed);
            !ready.ok())
            return Failure{ready.reason()};

        api->time_free(timer);
        timer = nullptr;
        const pa_buffer_attr *got = pa.pa_stream_get_buffer_attr(stream);
        const Format granted{wanted.rate, wanted.channels, got ? int(got->tlength / frameBytes) : 0};
        rate = wanted.rate;
        channels = wanted.channels;
        endsAt.store(0);
        leadIn.assign(std::size_t(std::int64_t(wanted.rate) * FreshStreamLeadIn.count() / 1000)
                          * std::size_t(wanted.channels),
                      0);
        readyAt = std::chrono::steady_clock::now();
        return granted;
    }

    // Whatever of the connection there is goes, and the main loop's thread
    // with it: a closed stream leaves nothing that wakes.
    void teardown()
    {
        if (!mainloop)
            return;
        const PulseLibrary &pa = pulse();
        pa.pa_threaded_mainloop_lock(mainloop);
        if (timer) {
            pa.pa_threaded_mainloop_get_api(mainloop)->time_free(timer);
            timer = nullptr;
        }
        if (stream) {
            pa.pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa.pa_stream_disconnect(stream);
            pa.pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context) {
            pa.pa_context_set_state_callback(context, nullptr, nullptr);
            pa.pa_context_disconnect(context);
            pa.pa_context_unref(context);
            context = nullptr;
        }
        pa.pa_threaded_mainloop_unlock(mainloop);
        pa.pa_threaded_mainloop_stop(mainloop);
        pa.pa_threaded_mainloop_free(mainloop);
        mainloop = nullptr;
    }

    // Set up and torn down on the player's thread; write() uses them, under
    // the main loop's lock, only while the player says the stream is open.
    pa_threaded_mainloop *mainloop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *timer = nullptr;
    bool timedOut = false; // under the main loop's lock
    std::chrono::steady_clock::time_point readyAt;
    std::vector<std::int16_t> leadIn; // exact silence
    int rate = 0;
    int channels = 0;
    // When the last clip written started and has been played out, by the
    // steady clock.
    std::atomic<std::chrono::steady_clock::rep> startNs{0};
    std::atomic<std::chrono::steady_clock::rep> endsAt{0};
};

} // namespace

std::shared_ptr<AudioOutput> pulseAudioStream()
{
    return std::make_shared<PulseStream>();
}
