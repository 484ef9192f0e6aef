// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the click costs: opening the player at start-up against reading the
// clip's bytes and against making the three windows, and how long a click
// takes to reach the audio device, beside the device buffer's length.
//
// Run from the build tree's bin folder (the clip is beside it). The audio
// driver is SDL's choice; without a sound card it falls back to the disk
// driver writing to /dev/null, which keeps real time like a card.

#include "AppWindows.h"
#include "AudioClickPlayer.h"
#include "MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Stats
{
    double median = 0;
    double max = 0;
};

Stats measure(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void report(const char *what, const Stats &s, const Stats &ref, const char *refName)
{
    std::printf("  %-44s median %8.3f ms  max %8.3f ms  (%.3f x %s)\n", what, s.median, s.max,
                ref.median > 0 ? s.median / ref.median : 0.0, refName);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString clip = QCoreApplication::applicationDirPath() + QStringLiteral("/Sound/click.mp3");
    if (!QFile::exists(clip)) {
        std::fprintf(stderr, "no clip at %s\n", qPrintable(clip));
        return 1;
    }

    // Which device the player gets here.
    {
        AudioClickPlayer probe(decodeClip(clip).value());
        probe.prepare();
        if (!probe.waitForDevice(10000)) {
            std::printf("no audio device (%s): using SDL's disk driver into /dev/null\n",
                        qPrintable(probe.deviceError()));
            qputenv("SDL_AUDIODRIVER", "disk");
            qputenv("SDL_DISKAUDIOFILE", "/dev/null");
        }
    }
    std::printf("audio driver: %s\n", qEnvironmentVariableIsSet("SDL_AUDIODRIVER")
                                          ? qPrintable(qEnvironmentVariable("SDL_AUDIODRIVER"))
                                          : "SDL's default");

    std::printf("\nOpening at start-up\n");
    const Stats readBytes = measure(200, [&] {
        QFile f(clip);
        f.open(QIODevice::ReadOnly);
        volatile qsizetype n = f.readAll().size();
        (void)n;
    });
    report("reference: read the clip's bytes", readBytes, readBytes, "read");
    const Stats decode = measure(200, [&] {
        volatile auto n = decodeClip(clip).value().frames();
        (void)n;
    });
    report("decode the clip (libmpg123)", decode, readBytes, "read");

    Stats ctor;
    Stats whole;
    {
        std::vector<double> c;
        std::vector<double> w;
        for (int i = 0; i < 20; ++i) {
            const auto t0 = Clock::now();
            auto p = std::make_unique<AudioClickPlayer>(decodeClip(clip).value());
            const auto t1 = Clock::now();
            p->prepare();
            p->waitForDevice(10000);
            const auto t2 = Clock::now();
            c.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            w.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        }
        std::sort(c.begin(), c.end());
        std::sort(w.begin(), w.end());
        ctor = {c[c.size() / 2], c.back()};
        whole = {w[w.size() / 2], w.back()};
    }
    report("player open, on the GUI thread", ctor, readBytes, "read");
    report("player open until the device runs", whole, readBytes, "read");

    // The windows the user waits for, made as the program makes them but
    // without a player: what the player's open competes with.
    const Stats windows = measure(5, [] {
        AppWindows windows;
        windows.mainWindow()->show();
        QCoreApplication::processEvents();
    });
    report("reference: make and show the three windows", windows, windows, "windows");
    report("player open, on the GUI thread", ctor, windows, "windows");

    std::printf("\nFrom a click to the device\n");
    // The device sleeps until a button is pressed; a click that finds it
    // asleep waits for it to open. A press comes well before its click.
    {
        std::vector<double> cold;
        for (int i = 0; i < 10; ++i) {
            AudioClickPlayer p(decodeClip(clip).value());
            const auto t0 = Clock::now();
            p.play();
            QElapsedTimer wait;
            wait.start();
            while (p.lastStartQueued().time_since_epoch().count() == 0 && wait.elapsed() < 2000)
                QThread::usleep(200);
            cold.push_back(std::chrono::duration<double, std::milli>(p.lastStartQueued() - t0).count());
        }
        std::sort(cold.begin(), cold.end());
        std::printf("  click on a sleeping device to first samples queued: median %.2f ms, max %.2f ms\n",
                    cold[cold.size() / 2], cold.back());
    }
    AudioClickPlayer player(decodeClip(clip).value());
    player.prepare();
    if (!player.waitForDevice(10000)) {
        std::printf("  no device: %s\n", qPrintable(player.deviceError()));
        return 0;
    }
    const int frames = player.deviceBufferFrames();
    const double bufferMs = 1000.0 * frames / player.deviceRate();
    std::vector<double> handed;
    std::vector<double> playCall;
    for (int i = 0; i < 50; ++i) {
        const auto before = player.lastStartQueued();
        const auto t0 = Clock::now();
        player.play();
        playCall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        QElapsedTimer wait;
        wait.start();
        while (player.lastStartQueued() == before && wait.elapsed() < 1000)
            QThread::usleep(200);
        handed.push_back(std::chrono::duration<double, std::milli>(player.lastStartQueued() - t0).count());
        QThread::msleep(60 + (i * 7) % 23);
    }
    std::sort(handed.begin(), handed.end());
    std::sort(playCall.begin(), playCall.end());
    std::printf("  device buffer: %d frames at %d Hz = %.2f ms\n", frames, player.deviceRate(), bufferMs);
    std::printf("  play() on the GUI thread:             median %8.1f us  max %8.1f us\n",
                playCall[playCall.size() / 2], playCall.back());
    std::printf("  click -> first sound handed to device: median %7.2f ms  max %7.2f ms\n",
                handed[handed.size() / 2], handed.back());
    std::printf("  click -> first sound out of the buffer (+ one buffer): median %7.2f ms  "
                "max %7.2f ms\n",
                handed[handed.size() / 2] + bufferMs, handed.back() + bufferMs);
    std::printf("  (the sound server's own latency, if any, comes on top)\n");
    return 0;
}
