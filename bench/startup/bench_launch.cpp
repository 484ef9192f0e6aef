// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up, memory and idle figures of the program against a reference
// program, both started as a user starts them on an X server.
//
//   bench_launch startup [--pairs N] [--warmup N] [--dbus] [--accessibility] PROGRAM REFERENCE [OTHER...]
//       exec until the first top-level window of the main window's size is
//       mapped and the first paint after the map reaches the screen; the
//       resident and proportional set sizes two seconds after the exec. The
//       targets hold against REFERENCE; any OTHER reference is measured in
//       the same rounds and shown beside it for comparison. With
//       --accessibility every program starts with Qt's accessibility bridge
//       on, as under a screen reader (with --dbus, on the round's own
//       accessibility bus).
//   bench_launch idle [--seconds S] [--dbus] PROGRAM REFERENCE
//       CPU time and context switches of every thread while the window sits
//       focused and untouched
//   bench_launch smaps [--runs N] [--dbus] PROGRAM REFERENCE
//       where the resident and proportional sets two seconds after the exec
//       lie, mapping by mapping (/proc/PID/smaps), the program's beside the
//       reference's
//
// With --dbus every round (one run of each program) happens inside a D-Bus
// session bus of its own, started with dbus-run-session, as on a desktop,
// where the session bus and the accessibility bus it starts on demand are
// up before any program: the accessibility bus is asked for once before the
// round, so that no program of the round pays for launching it.
//
// DISPLAY names the X server, which should have no other clients (see
// bench/common/XDisplay.h). A damage object on the root reports the drawing
// into the program's window (Qt puts its backing store with XShmPutImage or
// PutImage, which damages). The main window's size is read from its form;
// the references are made the same size.
//
// Both programs get the same environment, with a home and configuration
// folder of their own that are new for every run, and the same treatment:
// started alternately, killed after measuring. Each run's program output is
// shown when the run fails.
//
// Lines starting with "SUMMARY|" carry the headline figures for
// scripts/bench's table.

#include "MainForm.h"
#include "Process.h"
#include "Report.h"
#include "XDisplay.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bench;
namespace fs = std::filesystem;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// --- The X server ---------------------------------------------------------------

// The display with a damage object on its root.
struct DamagedDisplay : XDisplay
{
    bool open(std::string *error)
    {
        if (!XDisplay::open(error))
            return false;
        if (!has(&xcb_damage_id)) {
            *error = "the X server has no DAMAGE extension";
            return false;
        }
        damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        const xcb_damage_damage_t damage = xcb_generate_id(c);
        xcb_damage_create(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        sync();
        return true;
    }

    uint8_t damageEvent = 0;
};

// --- One run of a program ---------------------------------------------------------

struct Run
{
    pid_t pid = -1;
    Clock::time_point started;
    double mappedMs = -1;
    double paintedMs = -1;
    xcb_window_t window = XCB_NONE;
    TopWindow area;
    std::string error;
    std::unique_ptr<ScratchFolder> home;

    bool ok() const { return error.empty(); }
    std::string log() const { return home->path() + "/output.log"; }

    // Kills the program; its output if the run failed.
    void end()
    {
        stop(pid);
        pid = -1;
        if (!ok() && home) {
            const std::string out = readFile(log());
            if (!out.empty())
                std::fprintf(stderr, "  its output:\n%s\n", out.c_str());
        }
    }
};

// A session bus for one round of runs: dbus-run-session runs a shell that
// tells the bus's address, asks the accessibility bus for its own (which
// starts it, as a desktop has it running already), and then waits until its
// input closes, which ends the session.
class DbusSession
{
public:
    bool start(std::string *error)
    {
        // The accessibility bus puts its socket in XDG_RUNTIME_DIR, or else in
        // the home's cache: a folder of the session's own.
        runtime = std::make_unique<ScratchFolder>("bench-bus");
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            *error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        const char *script = "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; "
                             "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                             "org.a11y.Bus.GetAddress >/dev/null 2>&1; "
                             "echo ready; exec cat >/dev/null";
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, 2);
            ::setenv("XDG_RUNTIME_DIR", runtime->path().c_str(), 1);
            ::execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c", script,
                     static_cast<char *>(nullptr));
            _exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input = toChild[1];
        FILE *out = ::fdopen(fromChild[0], "r");
        char line[1024];
        if (pid < 0 || !out || !std::fgets(line, sizeof line, out)) {
            if (out)
                std::fclose(out);
            *error = "dbus-run-session gave no bus address (is dbus-daemon installed?)";
            return false;
        }
        address = line;
        while (!address.empty() && address.back() == '\n')
            address.pop_back();
        // Waits until the accessibility bus answered (or failed to).
        std::fgets(line, sizeof line, out);
        std::fclose(out);
        if (address.empty()) {
            *error = "dbus-run-session gave an empty bus address";
            return false;
        }
        return true;
    }

    ~DbusSession()
    {
        if (input >= 0)
            ::close(input);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }

    std::string address;

private:
    pid_t pid = -1;
    int input = -1;
    std::unique_ptr<ScratchFolder> runtime;
};

void traceEvent(const xcb_generic_event_t *e, uint8_t damageEvent, double t)
{
    const uint8_t type = e->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
        auto *c = reinterpret_cast<const xcb_create_notify_event_t *>(e);
        std::printf("  %8.2f ms create 0x%x %dx%d%+d%+d\n", t, c->window, c->width, c->height, c->x, c->y);
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        auto *c = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
        std::printf("  %8.2f ms configure 0x%x %dx%d%+d%+d\n", t, c->window, c->width, c->height, c->x, c->y);
    } else if (type == XCB_MAP_NOTIFY) {
        std::printf("  %8.2f ms map 0x%x\n", t, reinterpret_cast<const xcb_map_notify_event_t *>(e)->window);
    } else if (e->response_type == damageEvent) {
        auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
        std::printf("  %8.2f ms damage %dx%d%+d%+d\n", t, d->area.width, d->area.height, d->area.x,
                    d->area.y);
    }
}

// Starts the program and waits until its window of the main window's size is
// mapped and painted; with a bus address, the program runs on that session
// bus.
Run launch(DamagedDisplay &x, const std::string &program, const MainForm &form, bool trace,
           const std::string &busAddress = {}, bool accessibility = false)
{
    Run run;
    run.home = std::make_unique<ScratchFolder>("bench-launch");
    std::vector<std::string> env = programEnvironment(run.home->path(), x.name);
    env.push_back("SDL_AUDIODRIVER=dummy");
    // As when a screen reader runs: Qt's bridge to the accessibility bus
    // comes up at the start and registers the application.
    if (accessibility)
        env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    if (!busAddress.empty())
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);

    x.drain();
    run.pid = spawn({program}, env, run.log(), -1, &run.started);
    if (run.pid < 0) {
        run.error = std::string("fork: ") + std::strerror(errno);
        return run;
    }

    TopLevels tops;
    const auto deadline = run.started + std::chrono::seconds(30);
    for (;;) {
        auto e = x.next(deadline);
        const double t = msBetween(run.started, Clock::now());
        if (!e) {
            int status = 0;
            if (::waitpid(run.pid, &status, WNOHANG) == run.pid) {
                run.pid = -1;
                run.error = "the program ended before its window was painted";
            } else {
                run.error = run.window ? "the window was mapped but never painted"
                                       : "no window of the expected size was mapped";
            }
            return run;
        }
        if (trace)
            traceEvent(e.get(), x.damageEvent, t);
        const auto mapped = tops.see(e.get(), x.root);
        if (mapped && !run.window && mapped->w == form.width && mapped->h == form.height) {
            run.window = mapped->id;
            run.mappedMs = t;
        } else if (e->response_type == x.damageEvent) {
            auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(e.get());
            if (run.window && tops[run.window].intersects(d->area)) {
                run.paintedMs = t;
                run.area = tops[run.window];
                return run;
            }
        }
    }
}

// --- The benchmarks ----------------------------------------------------------------

struct Options
{
    std::string mode;
    int pairs = 10;
    int warmup = 1;
    int runs = 3;
    double seconds = 30;
    bool trace = false;
    bool dbus = false;
    bool accessibility = false;
    std::string program;
    std::string reference;
    std::vector<std::string> others; // further references, for comparison
    MainForm form;
};

const double tickMs = 1000.0 / double(::sysconf(_SC_CLK_TCK));

// The session bus for one round, or none without --dbus; null when it could
// not be started.
std::unique_ptr<DbusSession> roundBus(const Options &o)
{
    auto bus = std::make_unique<DbusSession>();
    if (!o.dbus)
        return bus;
    std::string error;
    if (!bus->start(&error)) {
        std::fprintf(stderr, "bench_launch: %s\n", error.c_str());
        return nullptr;
    }
    return bus;
}

// The targets hold against the first reference, the least window with text.
constexpr double StartupTarget = 1.05;
constexpr double ResidentTarget = 1.10;

int startup(DamagedDisplay &x, const Options &o)
{
    std::vector<std::string> programs = {o.program, o.reference};
    programs.insert(programs.end(), o.others.begin(), o.others.end());
    const size_t count = programs.size();
    std::string names = baseName(programs[0]);
    for (size_t i = 1; i < count; ++i)
        names += (i + 1 == count ? " and " : ", ") + baseName(programs[i]);

    std::printf("Start-up: exec until the main window is mapped and painted, and memory two "
                "seconds after the exec\n");
    std::printf("  %s in turn, the first of each round changing; %d rounds after %d warm-up "
                "round(s); X display %s; %s%s\n\n",
                names.c_str(), o.pairs, o.warmup, x.name.c_str(),
                o.dbus ? "each round on a session bus of its own (dbus-run-session)" : "no session bus",
                o.accessibility ? "; the accessibility bridge on in every program" : "");
    std::printf("  %-6s %-14s %10s %10s %10s %10s\n", "round", "program", "mapped ms", "painted ms", "RSS kB",
                "PSS kB");

    struct Figures
    {
        std::vector<double> painted, mapped, rss, pss;
    };
    std::vector<Figures> fig(count);

    for (int round = 0; round < o.warmup + o.pairs; ++round) {
        const bool warm = round < o.warmup;
        const auto bus = roundBus(o);
        if (!bus)
            return 1;
        for (size_t k = 0; k < count; ++k) {
            // Whoever goes first in a round meets a fresh bus and colder
            // caches; each program takes that place in turn.
            const size_t which = (k + size_t(round)) % count;
            Run r = launch(x, programs[which], o.form, o.trace, bus->address, o.accessibility);
            double rss = -1, pss = -1;
            if (r.ok()) {
                std::this_thread::sleep_until(r.started + std::chrono::seconds(2));
                const std::string proc = "/proc/" + std::to_string(r.pid);
                rss = double(statusKb(proc + "/status", "VmRSS:"));
                pss = double(statusKb(proc + "/smaps_rollup", "Pss:"));
            }
            r.end();
            if (!r.ok()) {
                std::fprintf(stderr, "%s: %s\n", programs[which].c_str(), r.error.c_str());
                return 1;
            }
            std::printf("  %-6s %-14s %10.1f %10.1f %10.0f %10.0f\n",
                        warm ? "warm" : std::to_string(round - o.warmup + 1).c_str(),
                        baseName(programs[which]).c_str(), r.mappedMs, r.paintedMs, rss, pss);
            if (!warm) {
                fig[which].painted.push_back(r.paintedMs);
                fig[which].mapped.push_back(r.mappedMs);
                fig[which].rss.push_back(rss);
                fig[which].pss.push_back(pss);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    // The median of the per-round ratios of the program to reference `ref`.
    auto ratio = [&](size_t ref, const std::vector<double> Figures::*f) {
        std::vector<double> r;
        for (size_t i = 0; i < (fig[0].*f).size(); ++i)
            r.push_back((fig[0].*f)[i] / (fig[ref].*f)[i]);
        return median(r);
    };

    const std::string a = baseName(o.program);
    for (size_t ref = 1; ref < count; ++ref) {
        const std::string b = baseName(programs[ref]);
        const bool targets = ref == 1;
        const double startRatio = ratio(ref, &Figures::painted);
        const double rssRatio = ratio(ref, &Figures::rss);
        const double pssRatio = ratio(ref, &Figures::pss);
        std::printf("\n  Against %s%s:\n", b.c_str(),
                    targets ? " (the targets' reference)" : " (for comparison)");
        std::printf("    Start-up to painted:     %s median %.1f ms, %s median %.1f ms; median of "
                    "the per-round ratios %.3f",
                    a.c_str(), median(fig[0].painted), b.c_str(), median(fig[ref].painted), startRatio);
        if (targets)
            std::printf(" (target <= %.2f: %s)", StartupTarget,
                        startRatio <= StartupTarget ? "met" : "NOT met");
        std::printf("\n    (mapped only:            %s median %.1f ms, %s median %.1f ms; ratio "
                    "%.3f)\n",
                    a.c_str(), median(fig[0].mapped), b.c_str(), median(fig[ref].mapped),
                    ratio(ref, &Figures::mapped));
        // A late window now and then hides behind the median.
        std::printf("    (slowest to painted:     %s %.1f ms, %s %.1f ms)\n", a.c_str(),
                    *std::max_element(fig[0].painted.begin(), fig[0].painted.end()), b.c_str(),
                    *std::max_element(fig[ref].painted.begin(), fig[ref].painted.end()));
        std::printf("    Resident set at 2 s:     %s median %.0f kB, %s median %.0f kB; median "
                    "ratio %.3f",
                    a.c_str(), median(fig[0].rss), b.c_str(), median(fig[ref].rss), rssRatio);
        if (targets)
            std::printf(" (target <= %.2f: %s)", ResidentTarget,
                        rssRatio <= ResidentTarget ? "met" : "NOT met");
        std::printf("\n    Proportional set at 2 s: %s median %.0f kB, %s median %.0f kB; median "
                    "ratio %.3f\n",
                    a.c_str(), median(fig[0].pss), b.c_str(), median(fig[ref].pss), pssRatio);

        const std::string against = std::string(o.accessibility ? ", accessibility bridge on" : "")
                                    + (targets ? "" : ", against " + b);
        const std::string refName = " (" + b + ")";
        summary("Start-up, exec to main window mapped and painted (median)" + against,
                fmt("%.1f ms", median(fig[0].painted)), fmt("%.1f ms", median(fig[ref].painted)) + refName,
                fmt("%.3f", startRatio), targets ? fmt("≤ %.2f", StartupTarget) : "–",
                targets ? yesNo(startRatio <= StartupTarget) : "–");
        summary("Memory, resident set 2 s after start (median)" + against,
                fmt("%.1f MiB", median(fig[0].rss) / 1024),
                fmt("%.1f MiB", median(fig[ref].rss) / 1024) + refName, fmt("%.3f", rssRatio),
                targets ? fmt("≤ %.2f", ResidentTarget) : "–",
                targets ? yesNo(rssRatio <= ResidentTarget) : "–");
        summary("Memory, proportional set 2 s after start (median)" + against,
                fmt("%.1f MiB", median(fig[0].pss) / 1024),
                fmt("%.1f MiB", median(fig[ref].pss) / 1024) + refName, fmt("%.3f", pssRatio), "–", "–");
    }
    return 0;
}

struct Idle
{
    pid_t pid = -1;
    std::map<int, ThreadSample> before, after;
    std::map<int, ThreadSample> ended; // in after, gone at the end
    long processTicks = 0;
    bool focused = false;
    int damage = 0; // damage events on the window
};

std::optional<Idle> idleRun(DamagedDisplay &x, const std::string &program, const Options &o)
{
    const auto bus = roundBus(o);
    if (!bus)
        return std::nullopt;
    Run r = launch(x, program, o.form, o.trace, bus->address);
    if (!r.ok()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), r.error.c_str());
        r.end();
        return std::nullopt;
    }
    // Focus makes the window the active one, as a click into it would;
    // without a window manager nothing else does.
    x.focus(r.window);
    Idle idle;
    idle.pid = r.pid;
    idle.focused = x.focused() == r.window;
    // Start-up's own work settles first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string proc = "/proc/" + std::to_string(r.pid);
    const long ticks0 = statTicks(proc + "/stat");
    idle.before = sampleThreads(r.pid);
    // Sampled every half second on the way, so that a thread ending meanwhile
    // still shows what it did until shortly before.
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    // Meanwhile the window's damage tells whether the program paints.
    x.drain();
    const TopWindow area = r.area;
    while (Clock::now() < end) {
        const auto next = std::min(end, Clock::now() + std::chrono::milliseconds(500));
        while (auto e = x.next(next))
            if (e->response_type == x.damageEvent
                && area.intersects(reinterpret_cast<xcb_damage_notify_event_t *>(e.get())->area))
                ++idle.damage;
        for (auto &[tid, sample] : sampleThreads(r.pid))
            idle.after[tid] = sample;
    }
    idle.ended = idle.after;
    const auto last = sampleThreads(r.pid);
    for (const auto &[tid, sample] : last)
        idle.ended.erase(tid);
    idle.processTicks = statTicks(proc + "/stat") - ticks0;
    r.end();
    return idle;
}

struct IdleTotals
{
    long gui = 0;
    long guiInvoluntary = 0; // preemptions: a busy machine's, not the program's
    long others = 0;
    double cpuMs = 0; // the live threads' time on the CPU
};

IdleTotals printIdle(const std::string &name, const Idle &idle, double seconds)
{
    IdleTotals t;
    std::printf("\n  %s (window %s), over %.0f s: CPU time %.0f ms (utime+stime, all threads), "
                "%d paint(s) reaching the screen\n",
                name.c_str(), idle.focused ? "focused" : "NOT focused", seconds,
                double(idle.processTicks) * tickMs, idle.damage);
    std::printf("    %-8s %-18s %10s %10s %10s %10s\n", "thread", "name", "wake-ups", "per s", "involunt.",
                "CPU ms");
    const int gui = idle.pid; // the main thread's id is the process's
    for (const auto &[tid, a] : idle.after) {
        const auto b = idle.before.find(tid);
        const bool fresh = b == idle.before.end();
        const long sw = a.switches - (fresh ? 0 : b->second.switches);
        const long inv = a.involuntary - (fresh ? 0 : b->second.involuntary);
        const double cpu = double(a.runNs - (fresh ? 0 : b->second.runNs)) / 1e6;
        std::printf("    %-8d %-18s %10ld %10.2f %10ld %10.1f%s%s%s\n", tid, a.name.c_str(), sw,
                    double(sw) / seconds, inv, cpu, tid == gui ? "  (GUI thread)" : "",
                    fresh ? "  (started meanwhile)" : "",
                    idle.ended.count(tid) ? "  (ended meanwhile; until its last sample)" : "");
        (tid == gui ? t.gui : t.others) += sw;
        if (tid == gui)
            t.guiInvoluntary = inv;
        t.cpuMs += cpu;
    }
    for (const auto &[tid, b] : idle.before)
        if (!idle.after.count(tid))
            std::printf("    %-8d %-18s ended before the first sample\n", tid, b.name.c_str());
    return t;
}

int idle(DamagedDisplay &x, const Options &o)
{
    std::printf("Idle: the main window focused with a problem running, nothing touched\n");
    std::printf("  wake-ups: voluntary + involuntary context switches per thread; CPU ms: time on "
                "the CPU per thread (schedstat)\n");
    const auto prog = idleRun(x, o.program, o);
    if (!prog)
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto ref = idleRun(x, o.reference, o);
    if (!ref)
        return 1;
    const IdleTotals p = printIdle(baseName(o.program), *prog, o.seconds);
    const IdleTotals r = printIdle(baseName(o.reference) + " (reference)", *ref, o.seconds);

    // The problem clock ticks once a second on the GUI thread; nothing else
    // has a reason to run.
    const long guiLimit = long(o.seconds * 1.1) + 2;
    const long otherLimit = std::max(2L, long(o.seconds / 10));
    const bool guiMet = p.gui <= guiLimit;
    const bool otherMet = p.others <= otherLimit;
    std::printf("\n  GUI thread: %ld wake-ups (target: the problem clock's one a second, <= %ld: %s); "
                "other threads: %ld (target ~0, <= %ld: %s)\n",
                p.gui, guiLimit, guiMet ? "met" : "NOT met", p.others, otherLimit,
                otherMet ? "met" : "NOT met");

    const std::string span = fmt("%.0f s", o.seconds);
    summary("Idle, GUI thread wake-ups over " + span,
            std::to_string(p.gui) + " (" + std::to_string(p.guiInvoluntary) + " involuntary)",
            std::to_string(r.gui), "–", fmt("≤ %.0f (problem clock, 1/s)", double(guiLimit)), yesNo(guiMet));
    summary("Idle, other threads' wake-ups over " + span, std::to_string(p.others), std::to_string(r.others),
            "–", fmt("≈ 0 (≤ %.0f)", double(otherLimit)), yesNo(otherMet));
    const double pcpu = p.cpuMs;
    const double rcpu = r.cpuMs;
    summary("Idle, CPU time over " + span, fmt("%.1f ms", pcpu), fmt("%.1f ms", rcpu),
            rcpu > 0 ? fmt("%.2f", pcpu / rcpu) : "–", "–", "–");
    return 0;
}

// --- Where the memory lies --------------------------------------------------------

struct MappingUse
{
    long rss = 0; // kB
    long pss = 0;
    long anonymous = 0;
};

// The resident and proportional set per mapping name: a file's mappings
// under its name, anonymous memory right after them apart (mostly the file's
// zero-filled data, its .bss), the heap, stacks, and the rest of the
// anonymous memory.
std::map<std::string, MappingUse> smapsByName(pid_t pid)
{
    std::map<std::string, MappingUse> out;
    std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/smaps"));
    std::string line;
    std::string current;
    std::string lastFile;
    unsigned long lastEnd = 0;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        const bool header = colon == std::string::npos || line.find(' ') < colon;
        if (header) {
            // start-end perms offset dev inode [name]
            std::istringstream h(line);
            std::string range, perms, offset, dev, inode, name;
            h >> range >> perms >> offset >> dev >> inode;
            std::getline(h, name);
            name.erase(0, name.find_first_not_of(' '));
            const size_t dash = range.find('-');
            const unsigned long start = std::stoul(range.substr(0, dash), nullptr, 16);
            const unsigned long end = std::stoul(range.substr(dash + 1), nullptr, 16);
            if (name.empty())
                current =
                    (start == lastEnd && !lastFile.empty()) ? lastFile + " (+ anon. after)" : "[anonymous]";
            else if (name.rfind("[stack", 0) == 0)
                current = "[stack]";
            else
                current = name;
            if (!name.empty() && name[0] == '/')
                lastFile = baseName(name);
            else if (!name.empty())
                lastFile.clear();
            if (!name.empty() && name[0] == '/')
                current = baseName(name);
            lastEnd = end;
            continue;
        }
        const std::string key = line.substr(0, colon);
        const long kb = std::atol(line.c_str() + colon + 1);
        if (key == "Rss")
            out[current].rss += kb;
        else if (key == "Pss")
            out[current].pss += kb;
        else if (key == "Anonymous")
            out[current].anonymous += kb;
    }
    return out;
}

int smaps(DamagedDisplay &x, const Options &o)
{
    const std::string a = baseName(o.program);
    const std::string b = baseName(o.reference);
    std::printf("Memory by mapping, two seconds after the exec (/proc/PID/smaps): %s against %s, "
                "%d run(s) each, medians; %s\n",
                a.c_str(), b.c_str(), o.runs,
                o.dbus ? "each pair on a session bus of its own" : "no session bus");
    std::map<std::string, std::vector<MappingUse>> seen[2];
    std::vector<long> totals[2];
    const std::string *programs[2] = {&o.program, &o.reference};
    for (int run = 0; run < o.runs; ++run) {
        const auto bus = roundBus(o);
        if (!bus)
            return 1;
        for (int which = 0; which < 2; ++which) {
            Run r = launch(x, *programs[which], o.form, o.trace, bus->address);
            if (r.ok()) {
                std::this_thread::sleep_until(r.started + std::chrono::seconds(2));
                long total = 0;
                for (const auto &[name, use] : smapsByName(r.pid)) {
                    seen[which][name].push_back(use);
                    total += use.rss;
                }
                totals[which].push_back(total);
            }
            r.end();
            if (!r.ok()) {
                std::fprintf(stderr, "%s: %s\n", programs[which]->c_str(), r.error.c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    // A mapping missing from a run counts as zero there.
    auto med = [&](int which, const std::string &name, long MappingUse::*f) {
        std::vector<double> v;
        const auto it = seen[which].find(name);
        if (it != seen[which].end())
            for (const MappingUse &u : it->second)
                v.push_back(double(u.*f));
        v.resize(size_t(o.runs), 0);
        return median(v);
    };
    struct Row
    {
        std::string name;
        double rss[2], pss[2], anon[2];
    };
    std::vector<Row> rows;
    std::map<std::string, bool> names;
    for (int which = 0; which < 2; ++which)
        for (const auto &[name, uses] : seen[which])
            names[name] = true;
    for (const auto &[name, unused] : names) {
        Row r{name, {}, {}, {}};
        for (int which = 0; which < 2; ++which) {
            r.rss[which] = med(which, name, &MappingUse::rss);
            r.pss[which] = med(which, name, &MappingUse::pss);
            r.anon[which] = med(which, name, &MappingUse::anonymous);
        }
        rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end(), [](const Row &l, const Row &r) {
        return std::abs(l.rss[0] - l.rss[1]) > std::abs(r.rss[0] - r.rss[1]);
    });
    std::printf("\n  %-44s %9s %9s %9s %9s %9s %9s\n", "mapping", "RSS kB", "ref RSS", "diff", "PSS kB",
                "ref PSS", "diff");
    double rest[2] = {0, 0};
    double restPss[2] = {0, 0};
    const double totalDiff = median(std::vector<double>(totals[0].begin(), totals[0].end()))
                             - median(std::vector<double>(totals[1].begin(), totals[1].end()));
    int printed = 0;
    for (const Row &r : rows) {
        if (printed < 30 && std::abs(r.rss[0] - r.rss[1]) >= 16) {
            std::printf("  %-44s %9.0f %9.0f %+9.0f %9.0f %9.0f %+9.0f\n", r.name.substr(0, 44).c_str(),
                        r.rss[0], r.rss[1], r.rss[0] - r.rss[1], r.pss[0], r.pss[1], r.pss[0] - r.pss[1]);
            ++printed;
        } else {
            for (int which = 0; which < 2; ++which) {
                rest[which] += r.rss[which];
                restPss[which] += r.pss[which];
            }
        }
    }
    std::printf("  %-44s %9.0f %9.0f %+9.0f %9.0f %9.0f %+9.0f\n", "(all other mappings)", rest[0], rest[1],
                rest[0] - rest[1], restPss[0], restPss[1], restPss[0] - restPss[1]);
    std::printf("  %-44s %9.0f %9.0f %+9.0f\n", "total resident set (median of the runs)",
                median(std::vector<double>(totals[0].begin(), totals[0].end())),
                median(std::vector<double>(totals[1].begin(), totals[1].end())), totalDiff);
    std::printf("  (rows differing by at least 16 kB; \"+ anon. after\": anonymous memory right after a\n"
                "  file's mapping, mostly its zero-filled data (.bss), at times a later allocation that\n"
                "  the kernel placed there)\n");
    return 0;
}

[[noreturn]] void usage()
{
    std::fprintf(
        stderr,
        "usage: bench_launch startup [--pairs N] [--warmup N] [--dbus] [--accessibility] [--trace] PROGRAM "
        "REFERENCE [OTHER...]\n"
        "       bench_launch idle [--seconds S] [--dbus] [--trace] PROGRAM REFERENCE\n"
        "       bench_launch smaps [--runs N] [--dbus] [--trace] PROGRAM REFERENCE\n");
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] {
            if (i + 1 >= argc)
                usage();
            return std::string(argv[++i]);
        };
        if (arg == "--pairs")
            o.pairs = std::max(1, std::stoi(value()));
        else if (arg == "--warmup")
            o.warmup = std::max(0, std::stoi(value()));
        else if (arg == "--seconds")
            o.seconds = std::max(1.0, std::stod(value()));
        else if (arg == "--runs")
            o.runs = std::max(1, std::stoi(value()));
        else if (arg == "--trace")
            o.trace = true;
        else if (arg == "--dbus")
            o.dbus = true;
        else if (arg == "--accessibility")
            o.accessibility = true;
        else if (!arg.empty() && arg[0] == '-')
            usage();
        else
            positional.push_back(arg);
    }
    if (positional.size() < 3 || (positional[0] != "startup" && positional.size() != 3))
        usage();
    o.mode = positional[0];
    o.program = fs::absolute(positional[1]).string();
    o.reference = fs::absolute(positional[2]).string();
    for (size_t i = 3; i < positional.size(); ++i)
        o.others.push_back(fs::absolute(positional[i]).string());
    std::vector<std::string> all = {o.program, o.reference};
    all.insert(all.end(), o.others.begin(), o.others.end());
    for (const std::string &p : all)
        if (::access(p.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "not an executable: %s\n", p.c_str());
            return 2;
        }

    std::string error;
    if (!readMainForm(&o.form, &error)) {
        std::fprintf(stderr, "bench_launch: %s\n", error.c_str());
        return 1;
    }
    DamagedDisplay x;
    if (!x.open(&error)) {
        std::fprintf(stderr, "bench_launch: %s\n", error.c_str());
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        if (o.mode == "startup")
            return startup(x, o);
        if (o.mode == "idle")
            return idle(x, o);
        if (o.mode == "smaps")
            return smaps(x, o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_launch: %s\n", e.what());
        return 1;
    }
    usage();
}
