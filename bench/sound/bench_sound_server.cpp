// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// From a click to its sound through a real sound server, as a desktop plays
// it: a private PulseAudio in user mode with one null sink, the program on it
// as it finds the server (PULSE_SERVER names it; no SDL_AUDIODRIVER) on an X
// server, mouse clicks made with XTest at known times, and the sink's monitor
// recorded to find each click's onset.
//
//   bench_sound_server --program PATH --reference PATH --clip PATH [--pulse-reference PATH]
//                      [--clicks N] [--sleeps N] [--starts N] [--sweep | --frames A,B,...]
//                      [--click-at X,Y] [--window W,H] [--hold MS]
//                      [--program-args "ARGS"] [--cases LIST]
//                      [--fallback [--fallback-frames N]] [--keep] [--verbose]
//
// --click-at is where in the program's window to click and --window the
// size its window is recognised by, both by default read from the main
// window's form (its size and its "<" key, which always sounds); with
// --program-args they let the reference stand in for the program, to try a
// change to the player there first.
//
// The cases, each with an instant release and with the button held --hold
// ms (80 by default, as a person clicks):
//   warm       clicks 1 s apart, the device open (--clicks of each kind)
//   sleeping   the first click after the device closed for idleness, seen
//              as its stream leaving the server (--sleeps of each kind)
//   first      the first click one second after the window was mapped, in a
//              new process each time (--starts of each kind)
// and the reference, a minimal SDL program on SDL's pulseaudio driver that
// keeps its device open, warm at every --frames (by default 384, the
// program's own buffer; --sweep for 256, 384 and 512), in the same run; with
// --pulse-reference also a minimal libpulse program that writes each click
// whole at its stream's read index, what the server allows without a device
// buffer in between. With --fallback every case runs once more with the
// program told SDL_AUDIODRIVER=pulseaudio, its SDL2 device on SDL's
// pulseaudio driver, against the reference at --fallback-frames (384, the
// program's buffer; added to --frames when missing). scripts/bench runs
// --sweep --fallback for the published table; without them a run takes
// about half as long.
//
// The onset: the null sink plays by the machine's monotonic clock, and its
// monitor hands out each block once it has been played (PulseAudio holds a
// monitor's data back until it can no longer be rewritten). So a recorded
// chunk arrives at the earliest when its last sample was played: the lower
// envelope of (arrival time - position / rate) over the chunks around a click
// maps a recorded position to the time it was played. The onset is the
// click's first recorded non-zero sample; its latency is counted from the
// moment the release was sent to the X server.
//
// Each click's recording is compared with the clip sample by sample (the
// sink has the clip's format, so nothing is converted): a click whose first
// samples are missing is "cut", one with any other difference "damaged". The
// server's debug log is read for underruns of the program's stream while it
// plays a click.
//
// Lines starting with "SUMMARY|" carry the headline figures for
// scripts/bench's table: figure|value|reference|ratio|target|met.

#include "MainForm.h"
#include "Mp3Clip.h"
#include "Process.h"
#include "Report.h"
#include "XDisplay.h"

#include <pulse/pulseaudio.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace bench;
namespace fs = std::filesystem;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

[[noreturn]] void die(const std::string &message)
{
    std::fprintf(stderr, "bench_sound_server: %s\n", message.c_str());
    std::exit(1);
}

// --- The clip ------------------------------------------------------------------------

struct Clip : Mp3Clip
{
    std::size_t frames() const { return samples.size() / std::size_t(channels); }
    // The first frame with a non-zero sample: a sine starts on a zero.
    std::size_t firstSounding = 0;
};

// Decoded as the program decodes it: libmpg123, signed 16-bit, gapless.
Clip decodeClip(const std::string &path)
{
    Clip clip;
    if (std::string error; !decodeMp3(path, &clip, &error))
        die(error);
    while (clip.firstSounding < clip.frames()) {
        bool sounding = false;
        for (int c = 0; c < clip.channels; ++c)
            sounding |= clip.samples[clip.firstSounding * std::size_t(clip.channels) + std::size_t(c)] != 0;
        if (sounding)
            break;
        ++clip.firstSounding;
    }
    return clip;
}

// --- The sound server ---------------------------------------------------------------------

// What one wake-up of the recording thread read: the frames [startFrame,
// endFrame) of the recording, and when they arrived.
struct Chunk
{
    std::int64_t startFrame;
    std::int64_t endFrame;
    std::int64_t arrivalNs;
};

class SoundServer
{
public:
    static constexpr pa_usec_t MonitorLatencyUs = 10'000;

    SoundServer(const std::string &dir, const Clip &clip)
        : dir(dir)
        , clip(clip)
    {
    }

    void start()
    {
        socket = dir + "/native";
        const std::string config = dir + "/server.pa";
        {
            std::ofstream c(config);
            c << "load-module module-null-sink sink_name=bench rate=" << clip.rate
              << " channels=" << clip.channels << " format=s16le\n"
              << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n"
              << "set-default-sink bench\n";
        }
        clientConfig = dir + "/client.conf";
        std::ofstream(clientConfig) << "autospawn = no\n";
        log = dir + "/pulseaudio.log";
        fs::create_directories(dir + "/pa-home");
        fs::create_directories(dir + "/pa-runtime");
        ::chmod((dir + "/pa-runtime").c_str(), 0700);
        const std::string exe = findInPath("pulseaudio");
        if (exe.empty())
            die("pulseaudio is not installed (Debian package pulseaudio)");
        pid = spawn({exe, "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--system=no", "--log-level=debug", "--log-time=1", "--log-target=file:" + log},
                    {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir + "/pa-home",
                     "XDG_RUNTIME_DIR=" + dir + "/pa-runtime", "LANG=C.UTF-8"},
                    dir + "/pulseaudio.out");
        if (pid < 0)
            die(std::string("fork: ") + std::strerror(errno));
        connect();
    }

    ~SoundServer()
    {
        if (mainloop) {
            pa_threaded_mainloop_lock(mainloop);
            if (record) {
                pa_stream_disconnect(record);
                pa_stream_unref(record);
            }
            if (context) {
                pa_context_disconnect(context);
                pa_context_unref(context);
            }
            pa_threaded_mainloop_unlock(mainloop);
            pa_threaded_mainloop_stop(mainloop);
            pa_threaded_mainloop_free(mainloop);
        }
        stop(pid);
    }

    std::vector<std::string> clientEnv() const
    {
        return {"PULSE_SERVER=unix:" + socket, "PULSE_CLIENTCONFIG=" + clientConfig};
    }

    // The recorded frames [from, to) and the chunks that arrived between the
    // two times, copied out.
    void snapshot(std::int64_t from, std::int64_t to, std::vector<std::int16_t> *frames, std::int64_t fromNs,
                  std::int64_t toNs, std::vector<Chunk> *chunks)
    {
        std::lock_guard lock(dataMutex);
        frames->clear();
        const auto ch = std::int64_t(clip.channels);
        from = std::max(from, recordedBase);
        to = std::min(to, recordedBase + std::int64_t(recorded.size()) / ch);
        if (to > from)
            frames->assign(recorded.begin() + (from - recordedBase) * ch,
                           recorded.begin() + (to - recordedBase) * ch);
        chunks->clear();
        for (const Chunk &c : arrivals)
            if (c.arrivalNs >= fromNs && c.arrivalNs <= toNs)
                chunks->push_back(c);
    }

    std::int64_t recordedFrames()
    {
        std::lock_guard lock(dataMutex);
        return recordedBase + std::int64_t(recorded.size()) / clip.channels;
    }

    // Forgets what was recorded before the frame, so that a long run stays
    // small.
    void forget(std::int64_t beforeFrame)
    {
        std::lock_guard lock(dataMutex);
        const std::int64_t n =
            std::min<std::int64_t>(beforeFrame - recordedBase, std::int64_t(recorded.size()) / clip.channels);
        if (n <= 0)
            return;
        recorded.erase(recorded.begin(), recorded.begin() + n * clip.channels);
        recordedBase += n;
        const std::int64_t keepNs = nowNs() - 20'000'000'000LL;
        arrivals.erase(std::remove_if(arrivals.begin(), arrivals.end(),
                                      [&](const Chunk &c) { return c.arrivalNs < keepNs; }),
                       arrivals.end());
    }

    // Whether the process has a stream on the sink.
    bool hasStream(pid_t process)
    {
        std::lock_guard lock(dataMutex);
        for (const auto &[index, owner] : streams)
            if (owner == process)
                return true;
        return false;
    }

    int holes() const { return holeCount.load(); }
    bool readsInRealtime() const { return realtime.load(); }

    // When the stream with the index was announced to this process; 0 when
    // it was not.
    std::int64_t streamAnnounced(uint32_t index)
    {
        std::lock_guard lock(dataMutex);
        const auto it = streamSeen.find(index);
        return it == streamSeen.end() ? 0 : it->second;
    }
    int overflows() const { return overflowCount.load(); }

    // The server's log since the last call.
    std::string newLog()
    {
        std::ifstream in(log);
        in.seekg(logRead);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        // Only whole lines; the rest waits for the next call.
        const size_t end = text.rfind('\n');
        if (end == std::string::npos)
            return {};
        logRead += std::streamoff(end + 1);
        return text.substr(0, end + 1);
    }

    std::string log;

private:
    static std::string findInPath(const std::string &name)
    {
        for (const char *d : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin"}) {
            const std::string p = std::string(d) + "/" + name;
            if (::access(p.c_str(), X_OK) == 0)
                return p;
        }
        return {};
    }

    void connect()
    {
        mainloop = pa_threaded_mainloop_new();
        pa_threaded_mainloop_start(mainloop);
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        for (;;) {
            pa_threaded_mainloop_lock(mainloop);
            context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "bench_sound_server");
            pa_context_set_state_callback(context, &SoundServer::contextState, this);
            const std::string server = "unix:" + socket;
            bool ready = false;
            if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
                for (;;) {
                    const pa_context_state_t s = pa_context_get_state(context);
                    if (s == PA_CONTEXT_READY) {
                        ready = true;
                        break;
                    }
                    if (!PA_CONTEXT_IS_GOOD(s))
                        break;
                    pa_threaded_mainloop_wait(mainloop);
                }
            }
            if (ready) {
                pa_threaded_mainloop_unlock(mainloop);
                break;
            }
            pa_context_unref(context);
            context = nullptr;
            pa_threaded_mainloop_unlock(mainloop);
            if (Clock::now() > deadline)
                die("cannot connect to the private PulseAudio; its output:\n"
                    + readFile(dir + "/pulseaudio.out") + readFile(log));
            sleepMs(100);
        }

        pa_threaded_mainloop_lock(mainloop);
        pa_context_set_subscribe_callback(context, &SoundServer::subscribed, this);
        pa_operation_unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
        pa_operation_unref(pa_context_get_sink_input_info_list(context, &SoundServer::sinkInputInfo, this));

        const pa_sample_spec spec{PA_SAMPLE_S16LE, std::uint32_t(clip.rate), std::uint8_t(clip.channels)};
        record = pa_stream_new(context, "bench monitor", &spec, nullptr);
        pa_stream_set_read_callback(record, &SoundServer::readable, this);
        pa_stream_set_overflow_callback(record, &SoundServer::overflowed, this);
        pa_stream_set_state_callback(record, &SoundServer::streamState, this);
        // The monitor asks for a latency of MonitorLatencyUs. Without a
        // stream the null sink would otherwise render two seconds ahead, and
        // the rewind when a stream starts makes the monitor drop or repeat up
        // to that much, so that recorded frames no longer map to time across
        // it. A playing stream asks for far less (a quarter of its buffer),
        // so while one plays the sink keeps the stream's timing. A large
        // buffer, so that nothing is dropped.
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(pa_usec_to_bytes(4'000'000, &spec));
        attr.fragsize = std::uint32_t(pa_usec_to_bytes(MonitorLatencyUs, &spec));
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        if (pa_stream_connect_record(record, "bench.monitor", &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            die("cannot record the sink's monitor");
        for (;;) {
            const pa_stream_state_t s = pa_stream_get_state(record);
            if (s == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(s))
                die("the monitor's recording failed");
            pa_threaded_mainloop_wait(mainloop);
        }
        pa_threaded_mainloop_unlock(mainloop);
    }

    static void contextState(pa_context *, void *self)
    {
        pa_threaded_mainloop_signal(static_cast<SoundServer *>(self)->mainloop, 0);
    }
    static void streamState(pa_stream *, void *self)
    {
        pa_threaded_mainloop_signal(static_cast<SoundServer *>(self)->mainloop, 0);
    }

    static void readable(pa_stream *s, size_t, void *userdata)
    {
        auto *self = static_cast<SoundServer *>(userdata);
        const std::int64_t arrival = nowNs();
        if (!self->realtimeTried) {
            // The arrival times are the measurement: the reading thread runs
            // before ordinary work where it may (root or rtkit's limits).
            self->realtimeTried = true;
            sched_param p{};
            p.sched_priority = 10;
            self->realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
        }
        const void *data = nullptr;
        size_t bytes = 0;
        std::int64_t start = -1;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                break;
            std::lock_guard lock(self->dataMutex);
            if (start < 0)
                start = self->recordedBase + std::int64_t(self->recorded.size()) / self->clip.channels;
            const size_t n = bytes / sizeof(std::int16_t);
            if (data) {
                const auto *p = static_cast<const std::int16_t *>(data);
                self->recorded.insert(self->recorded.end(), p, p + n);
            } else {
                self->recorded.insert(self->recorded.end(), n, 0);
                ++self->holeCount;
            }
            pa_stream_drop(s);
        }
        if (start >= 0) {
            std::lock_guard lock(self->dataMutex);
            self->arrivals.push_back(
                {start, self->recordedBase + std::int64_t(self->recorded.size()) / self->clip.channels,
                 arrival});
        }
    }

    static void overflowed(pa_stream *, void *self) { ++static_cast<SoundServer *>(self)->overflowCount; }

    static void subscribed(pa_context *c, pa_subscription_event_type_t t, uint32_t index, void *userdata)
    {
        auto *self = static_cast<SoundServer *>(userdata);
        const auto type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (type == PA_SUBSCRIPTION_EVENT_REMOVE) {
            std::lock_guard lock(self->dataMutex);
            self->streams.erase(index);
        } else if (type == PA_SUBSCRIPTION_EVENT_NEW) {
            {
                std::lock_guard lock(self->dataMutex);
                self->streamSeen[index] = nowNs();
            }
            pa_operation_unref(pa_context_get_sink_input_info(c, index, &SoundServer::sinkInputInfo, self));
        }
    }

    static void sinkInputInfo(pa_context *, const pa_sink_input_info *i, int eol, void *userdata)
    {
        if (eol || !i)
            return;
        auto *self = static_cast<SoundServer *>(userdata);
        const char *owner = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        std::lock_guard lock(self->dataMutex);
        self->streams[i->index] = owner ? pid_t(std::atol(owner)) : -1;
    }

    std::string dir;
    const Clip &clip;
    std::string socket;
    std::string clientConfig;
    pid_t pid = -1;
    std::streamoff logRead = 0;

    pa_threaded_mainloop *mainloop = nullptr;
    pa_context *context = nullptr;
    pa_stream *record = nullptr;

    std::mutex dataMutex;
    std::vector<std::int16_t> recorded;
    std::int64_t recordedBase = 0; // frames forgotten before recorded[0]
    std::vector<Chunk> arrivals;
    std::map<uint32_t, pid_t> streams; // sink inputs and their processes
    std::map<uint32_t, std::int64_t> streamSeen; // when each was announced here
    bool realtimeTried = false; // the mainloop thread's
    std::atomic<bool> realtime{false};
    std::atomic<int> holeCount{0};
    std::atomic<int> overflowCount{0};
};

// --- The X server ---------------------------------------------------------------------------

// The display, with XTEST to move the pointer and press its button.
struct ClickDisplay : XDisplay
{
    void open()
    {
        std::string error;
        if (!XDisplay::open(&error))
            die(error);
        if (!has(&xcb_test_id))
            die("the X server has no XTEST extension");
    }

    void moveTo(int x, int y)
    {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
        sync();
    }

    // Sends a button event; returns when it left for the server.
    void button(bool press)
    {
        xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        xcb_flush(c);
    }
};

// --- Clicks and what they sound like ----------------------------------------------------------

struct Click
{
    bool heard = false;
    double latencyMs = 0; // release to onset
    double cutMs = 0; // of the clip's start, missing
    long damagedFrames = 0; // differing from the clip after the onset
    int underruns = 0; // of the program's stream while the click played
    double calibrationSpreadMs = 0;
};

struct Target
{
    pid_t pid = -1;
    std::string name; // as the table calls it
    int clickX = 0; // on the root window
    int clickY = 0;
};

class Bench
{
public:
    Bench(SoundServer &server, ClickDisplay &x, const Clip &clip)
        : server(server)
        , x(x)
        , clip(clip)
    {
    }

    // Presses the button, holds it, releases it, and finds the click in the
    // recording.
    // The sound is looked for until `waitMs` after the release.
    Click click(const Target &t, double holdMs, double waitMs = 400)
    {
        readLog();
        x.moveTo(t.clickX, t.clickY);
        sleepMs(30);
        const std::int64_t pressNs = nowNs();
        x.button(true);
        if (holdMs > 0)
            std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(pressNs))
                                          + std::chrono::duration<double, std::milli>(holdMs));
        const std::int64_t releaseNs = nowNs();
        x.button(false);
        x.sync();

        // The clip and the capture's own delay come on top.
        const double clipMs = 1000.0 * double(clip.frames()) / double(clip.rate);
        const std::int64_t windowNs = std::int64_t((waitMs + clipMs) * 1e6);
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(releaseNs + windowNs))
                                      + std::chrono::milliseconds(150));
        Click result = analyse(pressNs, releaseNs, windowNs);
        readLog();
        if (result.heard)
            result.underruns = underrunsDuring(double(releaseNs) + result.latencyMs * 1e6, clipMs * 1e6);
        return result;
    }

    int underrunsTotal = 0;
    bool verbose = false;

private:
    // The server's log tells its own time, from its first line, of each
    // stream it created and each underrun of a playing stream
    // (protocol-native's "Implicit underrun of '<stream>'"; the monitor's
    // recording never underruns). A stream's creation is also announced to
    // this process: the earliest announcement after its log line ties the
    // log's clock to this one.
    void readLog()
    {
        std::istringstream in(server.newLog());
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 3 || line[0] != '(')
                continue;
            const double t = std::atof(line.c_str() + 1);
            const size_t created = line.find("sink-input.c: Created input ");
            if (created != std::string::npos) {
                const auto index = uint32_t(std::atol(line.c_str() + created + 28));
                const std::int64_t seen = server.streamAnnounced(index);
                if (seen > 0)
                    logOffsetNs = std::min(logOffsetNs, double(seen) - t * 1e9);
            }
            // A stream handed a whole clip at its read index: the server
            // rewinds its sink for it (after a click, or when the stream had
            // run dry). Such a stream runs dry again once the clip's last
            // sample is mixed, exactly the clip's length later by the
            // server's own clock: that underrun ends the click, it does not
            // hit it.
            if (line.find("Requesting rewind due to rewrite") != std::string::npos
                || line.find("Requesting rewind due to end of underrun") != std::string::npos)
                lastWholeClipAt = t;
            if (line.find("underrun of '") != std::string::npos) {
                ++underrunsTotal;
                const double clipSeconds = double(clip.frames()) / double(clip.rate);
                if (lastWholeClipAt >= 0 && std::abs(t - lastWholeClipAt - clipSeconds) <= 0.003)
                    ++underrunsAtClipEnd;
                else
                    underrunLogTimes.push_back(t);
            }
        }
    }
    double lastWholeClipAt = -1;

public:
    // Underruns of a stream that ran dry at the end of a clip it was handed
    // whole; not counted against any click.
    int underrunsAtClipEnd = 0;

private:
    // Underruns logged while the click's frames played. A stream that was
    // handed the clip whole and nothing after it runs dry when the clip
    // ends, which is no gap: the last 2 ms (the log's time is good to about
    // a millisecond) do not count.
    int underrunsDuring(double onsetNs, double clipNs)
    {
        if (logOffsetNs > 1e299)
            return 0;
        int n = 0;
        for (const double t : underrunLogTimes) {
            const double at = logOffsetNs + t * 1e9;
            if (at >= onsetNs - 1e6 && at <= onsetNs + clipNs - 2e6)
                ++n;
        }
        return n;
    }

    double logOffsetNs = 1e300;
    std::vector<double> underrunLogTimes;

    Click analyse(std::int64_t pressNs, std::int64_t releaseNs, std::int64_t windowNs)
    {
        Click r;
        const double rate = double(clip.rate);
        const auto ch = std::size_t(clip.channels);
        std::vector<std::int16_t> frames;
        std::vector<Chunk> chunks;
        server.snapshot(0, 0, &frames, pressNs - 1'500'000'000LL, releaseNs + windowNs + 500'000'000LL,
                        &chunks);
        // The null sink mixes a block when its first frame is due and its
        // monitor hands the block out at once (nothing of it can be
        // rewritten any more), so what one wake-up of the recording thread
        // reads arrived no earlier than its first frame was played; later
        // only by the server's and this process's wake-up delays. The lower
        // envelope of (arrival - first frame / rate) maps frames to time.
        // The mapping holds piecewise: when the server rewinds the sink (a
        // stream starting or running dry), the monitor may drop or repeat a
        // stretch. So the envelope is taken twice: over the second before
        // the press, to find the click; and over the chunks right after the
        // click's first frame, to time it.
        auto envelope = [&](auto &&take) {
            double offset = 1e300;
            for (const Chunk &c : chunks)
                if (take(c))
                    offset = std::min(offset, double(c.arrivalNs) - double(c.startFrame) * 1e9 / rate);
            return offset;
        };
        double coarse = envelope([&](const Chunk &c) { return c.arrivalNs <= pressNs; });
        if (coarse > 1e299)
            coarse = envelope([](const Chunk &) { return true; });
        if (coarse > 1e299)
            return r;
        auto frameAt = [&](std::int64_t ns) { return std::int64_t((double(ns) - coarse) * rate / 1e9); };

        // From before the press (a click cannot sound earlier; the margin
        // covers a mapping that moved) but after the last click, to well
        // after the window, since stretches sent twice push the click to
        // later frames.
        const std::int64_t from = std::max(lastClickEnd, frameAt(pressNs) - std::int64_t(rate * 0.3));
        const std::int64_t to =
            frameAt(releaseNs + windowNs) + std::int64_t(clip.frames()) + std::int64_t(rate / 5);
        server.snapshot(from, to, &frames, pressNs - 1'500'000'000LL, releaseNs + windowNs + 500'000'000LL,
                        &chunks);
        const std::size_t n = frames.size() / ch;
        std::size_t first = n;
        for (std::size_t i = 0; i < n && first == n; ++i)
            for (std::size_t c = 0; c < ch; ++c)
                if (frames[i * ch + c] != 0) {
                    first = i;
                    break;
                }
        const std::int64_t onsetFrame = from + std::int64_t(first);
        const std::int64_t span = std::int64_t(rate * 0.03); // for the spread shown
        // The read holding the onset and those that began within 5 ms after
        // it: a rewind later on cannot move this mapping.
        double fine = envelope([&](const Chunk &c) {
            return c.endFrame > onsetFrame && c.startFrame <= onsetFrame + std::int64_t(rate / 200);
        });
        if (fine > 1e299)
            fine = coarse;
        std::vector<double> lag;
        for (const Chunk &c : chunks)
            if (c.endFrame > onsetFrame && c.startFrame <= onsetFrame + 10 * span)
                lag.push_back((double(c.arrivalNs) - double(c.startFrame) * 1e9 / rate - fine) / 1e6);
        std::sort(lag.begin(), lag.end());
        if (!lag.empty())
            r.calibrationSpreadMs = lag[lag.size() / 2];
        const double offsetNs = fine;
        auto timeOf = [&](double frame) { return offsetNs + frame * 1e9 / rate; };
        if (verbose) {
            std::size_t nonzero = 0;
            for (const std::int16_t v : frames)
                nonzero += v != 0;
            std::fprintf(stderr,
                         "      [frames %lld..%lld asked, %zu got, %zu non-zero; recorded up to %lld; "
                         "fine - coarse offset %.3f ms; release at frame %lld]\n",
                         (long long)from, (long long)to, n, nonzero, (long long)server.recordedFrames(),
                         (fine - coarse) / 1e6, (long long)frameAt(releaseNs));
        }
        if (first == n)
            return r;
        r.heard = true;

        // Which frame of the clip the recording starts on: the one whose
        // next frames match best.
        const std::size_t probe = std::min<std::size_t>(64, clip.frames() / 4);
        const std::size_t maxCut =
            std::min(clip.frames() - probe, clip.firstSounding + std::size_t(rate / 50));
        std::size_t bestStart = clip.firstSounding;
        double bestError = 1e300;
        for (std::size_t s = clip.firstSounding; s <= maxCut; ++s) {
            double e = 0;
            for (std::size_t i = 0; i < probe && first + i < n; ++i)
                for (std::size_t c = 0; c < ch; ++c)
                    e += std::abs(double(frames[(first + i) * ch + c])
                                  - double(clip.samples[(s + i) * ch + c]));
            if (e < bestError) {
                bestError = e;
                bestStart = s;
            }
            if (e == 0)
                break;
        }
        r.cutMs = 1000.0 * double(bestStart - clip.firstSounding) / rate;
        for (std::size_t i = 0; bestStart + i < clip.frames(); ++i)
            for (std::size_t c = 0; c < ch; ++c) {
                const int rec = first + i < n ? frames[(first + i) * ch + c] : 0;
                if (std::abs(rec - int(clip.samples[(bestStart + i) * ch + c])) > 1) {
                    ++r.damagedFrames;
                    break;
                }
            }
        const double onsetNs = timeOf(double(from) + double(first)) - double(clip.firstSounding) * 1e9 / rate;
        r.latencyMs = (onsetNs - double(releaseNs)) / 1e6;
        lastClickEnd = onsetFrame + std::int64_t(clip.frames());
        server.forget(from - std::int64_t(rate));
        return r;
    }

    SoundServer &server;
    ClickDisplay &x;
    const Clip &clip;
    std::int64_t lastClickEnd = 0;
};

// --- Figures ------------------------------------------------------------------------------------

struct Stats
{
    int n = 0;
    double min = 0, median = 0, p90 = 0, max = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    s.n = int(v.size());
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    // Nearest rank.
    s.p90 = v[size_t(std::ceil(0.9 * double(n))) - 1];
    return s;
}

struct Case
{
    std::string name;
    std::vector<Click> clicks;

    std::vector<double> latencies() const
    {
        std::vector<double> v;
        for (const Click &c : clicks)
            if (c.heard)
                v.push_back(c.latencyMs);
        return v;
    }
    int missing() const
    {
        return int(std::count_if(clicks.begin(), clicks.end(), [](const Click &c) { return !c.heard; }));
    }
    int cut() const
    {
        return int(std::count_if(clicks.begin(), clicks.end(),
                                 [](const Click &c) { return c.heard && c.cutMs > 0; }));
    }
    double maxCut() const
    {
        double m = 0;
        for (const Click &c : clicks)
            m = std::max(m, c.cutMs);
        return m;
    }
    int damaged() const
    {
        return int(std::count_if(clicks.begin(), clicks.end(),
                                 [](const Click &c) { return c.heard && c.damagedFrames > 0; }));
    }
    int underruns() const
    {
        int n = 0;
        for (const Click &c : clicks)
            n += c.underruns;
        return n;
    }
};

void printClick(const char *label, const Click &c)
{
    if (!c.heard) {
        std::printf("    %-22s no sound found\n", label);
        return;
    }
    std::printf("    %-22s %7.2f ms%s%s%s  (capture lag over the envelope, median %.2f ms)\n", label,
                c.latencyMs, c.cutMs > 0 ? fmt("  start cut by %.2f ms", c.cutMs).c_str() : "",
                c.damagedFrames > 0 ? fmt("  %.0f frames differ", double(c.damagedFrames)).c_str() : "",
                c.underruns > 0 ? fmt("  %.0f underrun(s)", c.underruns).c_str() : "", c.calibrationSpreadMs);
}

std::string statsText(const Stats &s)
{
    if (s.n == 0)
        return "no clicks heard";
    char buf[160];
    std::snprintf(buf, sizeof buf, "min %.2f, median %.2f, p90 %.2f, max %.2f ms (n=%d)", s.min, s.median,
                  s.p90, s.max, s.n);
    return buf;
}

void printCase(const Case &c)
{
    const Stats s = stats(c.latencies());
    std::printf("  %-44s %s; cut %d (max %.2f ms), damaged %d, missing %d, underruns %d\n", c.name.c_str(),
                statsText(s).c_str(), c.cut(), c.maxCut(), c.damaged(), c.missing(), c.underruns());
}

// --- The run ----------------------------------------------------------------------------------------

// How long after the release a click that has to open the device is looked
// for.
constexpr double SlowWaitMs = 3000;

struct Options
{
    std::string program;
    std::string reference;
    std::string pulseReference; // optional
    std::string clip;
    std::vector<std::string> programArgs;
    int clicks = 20;
    int sleeps = 4;
    int starts = 5;
    // The SDL reference's buffer sizes; --sweep for the three that bracket
    // the program's.
    std::vector<int> frames = {384};
    bool fallback = false; // also the program told to use SDL
    int fallbackFrames = 384; // the program's SDL buffer, for its reference
    // From the main window's form unless given: its size and its "<" key.
    std::optional<std::pair<int, int>> clickAt;
    std::optional<std::pair<int, int>> window;
    double holdMs = 80;
    std::string cases = "reference,first,warm,sleeping";
    bool keep = false; // the scratch folder, with the server's log
    bool verbose = false;
};

class Launcher
{
public:
    Launcher(const std::string &dir, SoundServer &server, ClickDisplay &x)
        : dir(dir)
        , server(server)
        , x(x)
    {
    }

    // Starts a program and waits until its window is mapped.
    std::optional<Target> start(const std::vector<std::string> &argv, int w, int h, int clickX, int clickY,
                                const std::vector<std::string> &extraEnv = {})
    {
        const std::string home = dir + "/home-" + std::to_string(++runs);
        std::vector<std::string> env = programEnvironment(home, x.name);
        for (const std::string &e : server.clientEnv())
            env.push_back(e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        x.drain();
        Target t;
        t.name = baseName(argv[0]);
        t.pid = spawn(argv, env, home + "/output.log");
        if (t.pid < 0)
            die(std::string("fork: ") + std::strerror(errno));
        const auto w0 = x.waitForWindow(w, h, Clock::now() + std::chrono::seconds(30));
        if (!w0) {
            std::fprintf(stderr, "%s: no window of %dx%d was mapped; its output:\n%s\n", argv[0].c_str(), w,
                         h, readFile(home + "/output.log").c_str());
            stop(t.pid);
            return std::nullopt;
        }
        t.clickX = w0->x + clickX;
        t.clickY = w0->y + clickY;
        // No window manager: focus as a click into the window would give it.
        x.focus(w0->id);
        return t;
    }

private:
    std::string dir;
    SoundServer &server;
    ClickDisplay &x;
    int runs = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    Options o;
    auto usage = [] {
        std::fprintf(stderr,
                     "usage: bench_sound_server --program PATH --reference PATH --clip PATH "
                     "[--pulse-reference PATH] "
                     "[--clicks N] [--sleeps N] [--starts N] [--sweep | --frames A,B] [--click-at X,Y] "
                     "[--window W,H] [--hold MS] [--cases reference,first,warm,sleeping] "
                     "[--program-args ARGS] [--fallback [--fallback-frames N]] [--keep] [--verbose]\n");
        std::exit(2);
    };
    auto twoNumbers = [&](const std::string &v) {
        const size_t comma = v.find(',');
        if (comma == std::string::npos)
            usage();
        return std::make_pair(std::stoi(v.substr(0, comma)), std::stoi(v.substr(comma + 1)));
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] {
            if (i + 1 >= argc)
                usage();
            return std::string(argv[++i]);
        };
        if (arg == "--program")
            o.program = fs::absolute(value()).string();
        else if (arg == "--reference")
            o.reference = fs::absolute(value()).string();
        else if (arg == "--clip")
            o.clip = value();
        else if (arg == "--pulse-reference")
            o.pulseReference = fs::absolute(value()).string();
        else if (arg == "--clicks")
            o.clicks = std::max(1, std::stoi(value()));
        else if (arg == "--sleeps")
            o.sleeps = std::max(0, std::stoi(value()));
        else if (arg == "--starts")
            o.starts = std::max(0, std::stoi(value()));
        else if (arg == "--hold")
            o.holdMs = std::stod(value());
        else if (arg == "--cases")
            o.cases = value();
        else if (arg == "--keep")
            o.keep = true;
        else if (arg == "--fallback")
            o.fallback = true;
        else if (arg == "--fallback-frames")
            o.fallbackFrames = std::stoi(value());
        else if (arg == "--verbose")
            o.verbose = true;
        else if (arg == "--program-args") {
            std::istringstream in(value());
            std::string word;
            while (in >> word)
                o.programArgs.push_back(word);
        } else if (arg == "--frames") {
            o.frames.clear();
            std::istringstream in(value());
            std::string f;
            while (std::getline(in, f, ','))
                o.frames.push_back(std::stoi(f));
        } else if (arg == "--sweep") {
            o.frames = {256, 384, 512};
        } else if (arg == "--window") {
            o.window = twoNumbers(value());
        } else if (arg == "--click-at") {
            o.clickAt = twoNumbers(value());
        } else
            usage();
    }
    if (o.program.empty() || o.reference.empty() || o.clip.empty())
        usage();
    // The fallback is held against the reference at its own buffer size.
    if (o.fallback && std::find(o.frames.begin(), o.frames.end(), o.fallbackFrames) == o.frames.end()) {
        o.frames.push_back(o.fallbackFrames);
        std::sort(o.frames.begin(), o.frames.end());
    }
    if (!o.window || !o.clickAt) {
        MainForm form;
        if (std::string error; !readMainForm(&form, &error))
            die(error);
        if (!o.window)
            o.window = std::make_pair(form.width, form.height);
        if (!o.clickAt)
            o.clickAt = std::make_pair(form.eraseX, form.eraseY);
    }
    const auto [windowW, windowH] = *o.window;
    const auto [clickX, clickY] = *o.clickAt;
    auto wants = [&](const char *c) {
        return ("," + o.cases + ",").find(std::string(",") + c + ",") != std::string::npos;
    };
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const Clip clip = decodeClip(o.clip);
    std::optional<ScratchFolder> scratch;
    try {
        scratch.emplace("bench-sound");
    } catch (const std::exception &e) {
        die(e.what());
    }
    scratch->keep = o.keep;
    if (o.keep)
        std::printf("scratch folder, kept: %s\n", scratch->path().c_str());
    ClickDisplay x;
    x.open();
    SoundServer server(scratch->path(), clip);
    server.start();
    Bench bench(server, x, clip);
    bench.verbose = o.verbose;
    Launcher launcher(scratch->path(), server, x);
    // The recording's first seconds carry what the server had buffered.
    sleepMs(2000);

    const double clipMs = 1000.0 * double(clip.frames()) / double(clip.rate);
    std::printf("Click to sound through PulseAudio: a private server in user mode, one null sink "
                "(s16le, %ld Hz, %d channel(s)), its monitor recorded; X display %s\n",
                clip.rate, clip.channels, x.name.c_str());
    std::printf("  clip: %zu frames (%.1f ms), first sounding frame %zu; a click is a mouse "
                "button pressed and released with XTest, instantly or after %.0f ms\n",
                clip.frames(), clipMs, clip.firstSounding, o.holdMs);
    std::printf("  latency: from the release sent to the X server to the click's first sample "
                "played by the sink (its clock taken from the recorded chunks' arrival)\n");

    const std::string instant = "instant release";
    const std::string held = fmt("%.0f ms hold", o.holdMs);
    auto kind = [&](int i) { return i % 2 == 0 ? instant : held; };
    auto holdOf = [&](int i) { return i % 2 == 0 ? 0.0 : o.holdMs; };
    std::map<std::string, Case> cases;
    auto record = [&](const std::string &name, const Click &c) {
        Case &k = cases[name];
        k.name = name;
        k.clicks.push_back(c);
    };

    // Warm clicks, one second apart, instant and held in turn.
    auto warmClicks = [&](const Target &t, const std::string &prefix) {
        for (int i = 0; i < 2 * o.clicks; ++i) {
            const auto next = Clock::now() + std::chrono::seconds(1);
            const Click c = bench.click(t, holdOf(i));
            printClick(kind(i).c_str(), c);
            record(prefix + ", " + kind(i), c);
            std::this_thread::sleep_until(next);
        }
    };

    // The reference, at each buffer size.
    const std::vector<std::string> sdlDriver = {"SDL_AUDIODRIVER=pulseaudio"};
    if (wants("reference")) {
        for (const int frames : o.frames) {
            std::printf("\nReference: %s --frames %d, warm\n", baseName(o.reference).c_str(), frames);
            const auto t = launcher.start({o.reference, o.clip, "--frames", std::to_string(frames)}, 320, 240,
                                          160, 120, sdlDriver);
            if (!t)
                return 1;
            sleepMs(1000);
            bench.click(*t, 0); // the stream's first click, not counted
            sleepMs(1000);
            warmClicks(*t, "reference " + std::to_string(frames) + " frames, warm");
            stop(t->pid);
        }
        if (!o.pulseReference.empty()) {
            std::printf("\nReference: %s, the whole clip written at the read index, warm\n",
                        baseName(o.pulseReference).c_str());
            const auto t = launcher.start({o.pulseReference, o.clip}, 320, 240, 160, 120);
            if (!t)
                return 1;
            sleepMs(1000);
            bench.click(*t, 0); // not counted, as for the other reference
            sleepMs(1000);
            warmClicks(*t, "reference libpulse, warm");
            stop(t->pid);
        }
    }

    std::vector<std::string> programArgv = {o.program};
    programArgv.insert(programArgv.end(), o.programArgs.begin(), o.programArgs.end());
    const std::string name = baseName(o.program);

    // Each way the program plays: as it finds the server (its own stream),
    // and, with --fallback, told to use SDL (its SDL2 device on SDL's
    // PulseAudio driver). The cases of the second carry the prefix.
    struct Way
    {
        std::string prefix; // of its cases' names
        std::string title;
        std::vector<std::string> env;
    };
    std::vector<Way> ways = {{"", "as it finds the server", {}}};
    if (o.fallback)
        ways.push_back({"SDL fallback: ", "SDL_AUDIODRIVER=pulseaudio, its SDL2 device", sdlDriver});
    // How often the program's threads wake in the two seconds after its
    // device went to sleep, per way.
    std::map<std::string, std::pair<long, long>> slept;
    std::map<std::string, int> sleptRuns;

    for (const Way &way : ways) {
        std::optional<Target> program;
        // The first click after start-up, a new process each time; the last
        // one goes on with the other cases.
        if (wants("first")) {
            std::printf("\n%s (%s): first click one second after the window was mapped\n", name.c_str(),
                        way.title.c_str());
            for (int i = 0; i < 2 * o.starts; ++i) {
                program = launcher.start(programArgv, windowW, windowH, clickX, clickY, way.env);
                if (!program)
                    return 1;
                sleepMs(1000);
                const Click c = bench.click(*program, holdOf(i), SlowWaitMs);
                printClick(kind(i).c_str(), c);
                record(way.prefix + "first click after start-up, " + kind(i), c);
                if (i + 1 < 2 * o.starts) {
                    stop(program->pid);
                    program.reset();
                    sleepMs(300);
                }
            }
        }
        if (!program && (wants("warm") || wants("sleeping"))) {
            program = launcher.start(programArgv, windowW, windowH, clickX, clickY, way.env);
            if (!program)
                return 1;
            sleepMs(1000);
            bench.click(*program, o.holdMs, SlowWaitMs); // opens the device; not counted
        }
        if (wants("warm")) {
            std::printf("\n%s (%s): warm, clicks one second apart\n", name.c_str(), way.title.c_str());
            sleepMs(1000);
            warmClicks(*program, way.prefix + "warm");
        }
        if (wants("sleeping") && o.sleeps > 0) {
            std::printf("\n%s (%s): first click after the device closed for idleness\n", name.c_str(),
                        way.title.c_str());
            for (int i = 0; i < 2 * o.sleeps; ++i) {
                const auto deadline = Clock::now() + std::chrono::seconds(60);
                while (server.hasStream(program->pid) && Clock::now() < deadline)
                    sleepMs(50);
                if (server.hasStream(program->pid)) {
                    std::fprintf(stderr, "%s kept its stream for 60 s without a click\n", name.c_str());
                    return 1;
                }
                sleepMs(500);
                const auto a = sampleThreads(program->pid);
                sleepMs(2000);
                const auto b = sampleThreads(program->pid);
                long gui = 0, others = 0;
                for (const auto &[tid, n] : b) {
                    const auto it = a.find(tid);
                    const long d = n.switches - (it == a.end() ? 0 : it->second.switches);
                    (tid == program->pid ? gui : others) += d;
                }
                auto &[g, h] = slept[way.prefix];
                g = std::max(g, gui);
                h = std::max(h, others);
                ++sleptRuns[way.prefix];
                const Click c = bench.click(*program, holdOf(i), SlowWaitMs);
                printClick(kind(i).c_str(), c);
                record(way.prefix + "sleeping device, " + kind(i), c);
            }
        }
        if (program) {
            stop(program->pid);
            program.reset();
        }
    }

    std::printf("\nSummary (latency from the release; cut: clicks missing the clip's first "
                "samples; damaged: other samples differing from the clip; underruns: the "
                "server's, of the playing stream, while a click's samples played)\n");
    for (const auto &[key, c] : cases)
        printCase(c);
    std::printf("  underruns of the playing streams over the whole run: %d (%d of them a stream "
                "running dry at the end of a clip it was handed whole); capture holes %d, "
                "overflows %d; recording thread %s\n",
                bench.underrunsTotal, bench.underrunsAtClipEnd, server.holes(), server.overflows(),
                server.readsInRealtime() ? "in real-time scheduling (SCHED_FIFO)" : "in ordinary scheduling");

    // The table's rows.
    auto get = [&](const std::string &key) -> const Case * {
        const auto it = cases.find(key);
        return it == cases.end() ? nullptr : &it->second;
    };
    auto refText = [&](const std::string &k) {
        std::string out;
        if (const Case *r = get("reference libpulse, warm, " + k)) {
            const Stats s = stats(r->latencies());
            out += "libpulse, clip at the read index: " + fmt("median %.2f", s.median)
                   + fmt(", p90 %.2f ms", s.p90);
        }
        for (const int f : o.frames) {
            const Case *r = get("reference " + std::to_string(f) + " frames, warm, " + k);
            if (!r)
                continue;
            const Stats s = stats(r->latencies());
            if (!out.empty())
                out += "; ";
            out += "SDL " + std::to_string(f) + " frames: " + fmt("median %.2f", s.median)
                   + fmt(", p90 %.2f ms", s.p90) + ", "
                   + std::to_string(r->cut() + r->damaged() + r->missing()) + " of "
                   + std::to_string(r->clicks.size()) + " cut or damaged";
        }
        return out.empty() ? std::string("–") : out;
    };
    auto range = [](const Stats &s) {
        return fmt("median %.2f", s.median) + fmt(", p90 %.2f", s.p90) + fmt(" (min %.2f", s.min)
               + fmt(", max %.2f) ms", s.max);
    };
    for (const Way &way : ways) {
        const std::string label = way.prefix.empty() ? std::string() : " (" + way.title + ")";
        for (const std::string &k : {instant, held}) {
            const Case *w = get(way.prefix + "warm, " + k);
            if (!w)
                continue;
            const Stats s = stats(w->latencies());
            // The stream against the libpulse program, the SDL device against
            // SDL's at the program's buffer (the first --frames otherwise).
            const Case *r =
                way.prefix.empty()
                    ? get("reference libpulse, warm, " + k)
                    : get("reference " + std::to_string(o.fallbackFrames) + " frames, warm, " + k);
            const double refMedian = r ? stats(r->latencies()).median : 0;
            const std::string refName =
                way.prefix.empty() ? "libpulse" : "SDL " + std::to_string(o.fallbackFrames) + " frames";
            const bool met = s.n > 0 && s.median <= 8.0 && s.p90 <= 11.0;
            summary("Click to sound through PulseAudio" + label + ", warm, " + k, range(s), refText(k),
                    refMedian > 0 ? fmt("%.2f", s.median / refMedian) + " (to " + refName + ")" : "–",
                    "median ≤ 8 ms, p90 ≤ 11 ms", met ? "yes" : "no");
        }
        for (const std::string &prefix :
             {std::string("sleeping device"), std::string("first click after start-up")}) {
            for (const std::string &k : {held, instant}) {
                const Case *c = get(way.prefix + prefix + ", " + k);
                const Case *w = get(way.prefix + "warm, " + k);
                if (!c)
                    continue;
                const Stats s = stats(c->latencies());
                const double warm = w ? stats(w->latencies()).median : 0;
                const bool targeted = k == held;
                const bool met = w && s.n > 0 && s.median <= warm + 3.0;
                summary("Click to sound through PulseAudio" + label + ", " + prefix + ", " + k, range(s),
                        w ? fmt("warm, same release: median %.2f ms", warm) : "–",
                        w ? fmt("%+.2f ms", s.median - warm) : "–",
                        targeted ? "median within 3 ms of warm" : "–", targeted ? (met ? "yes" : "no") : "–");
            }
        }
        const auto it = slept.find(way.prefix);
        if (it != slept.end()) {
            const auto [g, h] = it->second;
            std::printf("  %safter the device slept, over 2 s: at most %ld wake-up(s) of the GUI thread "
                        "and %ld of all other threads\n",
                        way.prefix.c_str(), g, h);
            summary("Click sound" + label + ", wake-ups over 2 s once the device slept (most of "
                        + std::to_string(sleptRuns[way.prefix]) + ")",
                    std::to_string(g) + " GUI, " + std::to_string(h) + " other", "–", "–",
                    "≤ 3 GUI (problem clock), 0 other", g <= 3 && h == 0 ? "yes" : "no");
        }
        int total = 0, cut = 0, damaged = 0, missing = 0, underruns = 0;
        double maxCut = 0;
        for (const auto &[key, c] : cases) {
            if (key.rfind("reference", 0) == 0)
                continue;
            const bool fallbackCase = key.rfind("SDL fallback: ", 0) == 0;
            if (fallbackCase != !way.prefix.empty())
                continue;
            total += int(c.clicks.size());
            cut += c.cut();
            damaged += c.damaged();
            missing += c.missing();
            underruns += c.underruns();
            maxCut = std::max(maxCut, c.maxCut());
        }
        if (total > 0) {
            int refTotal = 0, refBad = 0, refUnderruns = 0;
            for (const auto &[key, c] : cases) {
                const bool matches =
                    way.prefix.empty()
                        ? key.rfind("reference libpulse", 0) == 0
                        : key.rfind("reference " + std::to_string(o.fallbackFrames) + " ", 0) == 0;
                if (!matches)
                    continue;
                refTotal += int(c.clicks.size());
                refBad += c.cut() + c.damaged() + c.missing();
                refUnderruns += c.underruns();
            }
            const std::string refName =
                way.prefix.empty() ? "libpulse" : "SDL " + std::to_string(o.fallbackFrames) + " frames";
            summary("Click sound" + label + ", clicks cut, damaged or missing (all cases)",
                    std::to_string(cut) + " cut (max " + fmt("%.2f ms", maxCut) + "), "
                        + std::to_string(damaged) + " damaged, " + std::to_string(missing) + " missing of "
                        + std::to_string(total),
                    refTotal > 0
                        ? std::to_string(refBad) + " of " + std::to_string(refTotal) + " (" + refName + ")"
                        : "–",
                    "–", "none", cut + damaged + missing == 0 ? "yes" : "no");
            summary("Click sound" + label + ", server underruns while a click played (all cases)",
                    std::to_string(underruns),
                    refTotal > 0 ? std::to_string(refUnderruns) + " (" + refName + ")" : "–", "–", "none",
                    underruns == 0 ? "yes" : "no");
        }
    }
    return 0;
}
