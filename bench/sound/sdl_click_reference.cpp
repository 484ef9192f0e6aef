// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The reference for the click through a sound server: the least SDL2 program
// that plays the same clip on a mouse button's release, with its audio device
// open from the start and an SDL window taking the clicks. It decodes the
// clip as the program does (libmpg123, gapless) and plays it the same way, a
// callback copying it out of memory, restarted by each click.
//
//   sdl_click_reference CLIP [--frames N] [--sleep-after MS] [--open-on-release]
//                            [--fresh-stream-silence MS]
//     --frames N      frames per device buffer (default 512)
//     --sleep-after MS  instead of keeping the device open, close it after MS
//                     without a click and open it again on the next press,
//                     on a thread of its own, as the program does
//     --open-on-release  with --sleep-after: open on the release, not the press
//     --fresh-stream-silence MS  after each open, hold a pending click back
//                     until the device has taken MS of silence (a try at what
//                     a fresh stream does with its first samples)
//
// Prints "ready" once the window is shown and the device (if kept open) runs.

#include "Mp3Clip.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clip = Mp3Clip;

struct Player
{
    Clip clip;
    int frames = 512;
    std::chrono::milliseconds sleepAfter{0};
    bool openOnRelease = false;
    int freshSilenceFrames = 0;

    // The callback's, under the device lock.
    std::size_t position = 0;
    bool playing = false;
    int silenceLeft = 0; // frames of silence still owed to a fresh stream
    bool heldBack = false;

    // The rest under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    SDL_AudioDeviceID device = 0;
    bool open = false;
    bool opening = false;
    bool pendingPlay = false;
    bool stopping = false;
    std::chrono::steady_clock::time_point lastUse;
    std::thread worker;

    static void fill(void *self, Uint8 *stream, int len)
    {
        auto *p = static_cast<Player *>(self);
        auto *out = reinterpret_cast<std::int16_t *>(stream);
        const std::size_t wanted = std::size_t(len) / sizeof(std::int16_t);
        std::size_t done = 0;
        if (p->silenceLeft > 0) {
            const std::size_t n =
                std::min(wanted, std::size_t(p->silenceLeft) * std::size_t(p->clip.channels));
            std::memset(out, 0, n * sizeof(std::int16_t));
            done = n;
            p->silenceLeft -= int(n / std::size_t(p->clip.channels));
        }
        if (p->heldBack && p->silenceLeft == 0) {
            p->heldBack = false;
            p->position = 0;
            p->playing = true;
        }
        if (p->playing && done < wanted) {
            const std::vector<std::int16_t> &s = p->clip.samples;
            const std::size_t n = std::min(wanted - done, s.size() - p->position);
            std::memcpy(out + done, s.data() + p->position, n * sizeof(std::int16_t));
            p->position += n;
            done += n;
            if (p->position >= s.size())
                p->playing = false;
        }
        std::memset(out + done, 0, (wanted - done) * sizeof(std::int16_t));
    }

    bool openDevice()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec want{};
        want.freq = int(clip.rate);
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(clip.channels);
        want.samples = Uint16(frames);
        want.callback = &Player::fill;
        want.userdata = this;
        SDL_AudioSpec have{};
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            std::fprintf(stderr, "SDL_OpenAudioDevice: %s\n", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        silenceLeft = freshSilenceFrames;
        return true;
    }

    void closeDevice()
    {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device = 0;
        playing = false;
        heldBack = false;
    }

    // Under the device lock (or before the device runs).
    void startClip()
    {
        if (silenceLeft > 0) {
            heldBack = true;
            return;
        }
        position = 0;
        playing = true;
    }

    void play()
    {
        std::unique_lock lock(mutex);
        lastUse = std::chrono::steady_clock::now();
        if (open) {
            SDL_LockAudioDevice(device);
            startClip();
            SDL_UnlockAudioDevice(device);
            return;
        }
        pendingPlay = true;
        if (!opening) {
            opening = true;
            changed.notify_all();
        }
    }

    void prepare()
    {
        std::unique_lock lock(mutex);
        lastUse = std::chrono::steady_clock::now();
        if (!open && !opening) {
            opening = true;
            changed.notify_all();
        }
    }

    // The sleeping device's thread: opens on request, closes after the idle
    // period, as the program's player does.
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || opening; });
            if (stopping)
                return;
            lock.unlock();
            const bool ok = openDevice();
            lock.lock();
            opening = false;
            if (!ok)
                continue;
            if (pendingPlay)
                startClip();
            pendingPlay = false;
            open = true;
            lastUse = std::chrono::steady_clock::now();
            SDL_PauseAudioDevice(device, 0);
            for (;;) {
                if (changed.wait_until(lock, lastUse + sleepAfter, [this] { return stopping; }))
                    break;
                if (std::chrono::steady_clock::now() < lastUse + sleepAfter)
                    continue;
                SDL_LockAudioDevice(device);
                const bool sounding = playing || heldBack;
                SDL_UnlockAudioDevice(device);
                if (sounding) {
                    lastUse = std::chrono::steady_clock::now();
                    continue;
                }
                break;
            }
            open = false;
            lock.unlock();
            closeDevice();
            lock.lock();
            if (stopping)
                return;
        }
    }
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: sdl_click_reference CLIP [--frames N] [--sleep-after MS] "
                         "[--open-on-release] [--fresh-stream-silence MS]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    Player player;
    const char *path = nullptr;
    double freshSilenceMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] {
            if (i + 1 >= argc)
                usage();
            return std::atof(argv[++i]);
        };
        if (arg == "--frames")
            player.frames = std::max(16, int(value()));
        else if (arg == "--sleep-after")
            player.sleepAfter = std::chrono::milliseconds(long(value()));
        else if (arg == "--open-on-release")
            player.openOnRelease = true;
        else if (arg == "--fresh-stream-silence")
            freshSilenceMs = value();
        else if (!arg.empty() && arg[0] == '-')
            usage();
        else
            path = argv[i];
    }
    if (!path)
        usage();
    if (std::string error; !decodeMp3(path, &player.clip, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    player.freshSilenceFrames = int(freshSilenceMs * double(player.clip.rate) / 1000.0);

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "sdl_click_reference");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("sdl_click_reference", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 320, 240, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    const bool sleeping = player.sleepAfter.count() > 0;
    if (sleeping) {
        player.worker = std::thread([&player] { player.run(); });
    } else {
        if (!player.openDevice())
            return 1;
        player.open = true;
        SDL_PauseAudioDevice(player.device, 0);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    SDL_Event e;
    bool quit = false;
    while (!quit && SDL_WaitEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (sleeping && !player.openOnRelease)
                player.prepare();
            break;
        case SDL_MOUSEBUTTONUP:
            player.play();
            break;
        default:
            break;
        }
    }
    if (sleeping) {
        {
            std::lock_guard lock(player.mutex);
            player.stopping = true;
        }
        player.changed.notify_all();
        player.worker.join();
    } else {
        player.closeDevice();
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
