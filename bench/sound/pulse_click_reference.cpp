// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A second reference for the click through a sound server: what the server
// allows when a client hands it each click whole, with no device buffer in
// between. The clip is decoded as the program decodes it; a PulseAudio
// stream is opened at the start and kept, and a mouse button's release on
// the program's X window writes the whole clip at the stream's read index
// (PA_SEEK_RELATIVE_ON_READ): the server replaces what it was about to play,
// rewinding its sink if need be, so that the click starts at once, and a
// click during the last one restarts it. Between clicks the stream has
// nothing queued and this process is not woken.
//
//   pulse_click_reference CLIP [--latency MS] [--seek relative|on-read]
//     --latency MS  the stream's target length, which sets how far ahead the
//                   server mixes (default 20)
//     --seek relative  write at the write index instead, as SDL does: after
//                   the stream ran dry that index lies in the past, and
//                   what is written there is dropped
//
// Prints "ready" once the stream and the window are up.

#include "Mp3Clip.h"

#include <pulse/pulseaudio.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clip = Mp3Clip;

pa_threaded_mainloop *mainloop = nullptr;

void wakeMain(pa_context *, void *)
{
    pa_threaded_mainloop_signal(mainloop, 0);
}

void wakeMainStream(pa_stream *, void *)
{
    pa_threaded_mainloop_signal(mainloop, 0);
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: pulse_click_reference CLIP [--latency MS] [--seek relative|on-read]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    const char *path = nullptr;
    double latencyMs = 20;
    pa_seek_mode_t seek = PA_SEEK_RELATIVE_ON_READ;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--latency" && i + 1 < argc)
            latencyMs = std::atof(argv[++i]);
        else if (arg == "--seek" && i + 1 < argc)
            seek = std::string(argv[++i]) == "relative" ? PA_SEEK_RELATIVE : PA_SEEK_RELATIVE_ON_READ;
        else if (!arg.empty() && arg[0] == '-')
            usage();
        else
            path = argv[i];
    }
    Clip clip;
    if (!path)
        usage();
    if (std::string error; !decodeMp3(path, &clip, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(mainloop);
    pa_threaded_mainloop_lock(mainloop);
    pa_context *context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "pulse_click_reference");
    pa_context_set_state_callback(context, &wakeMain, nullptr);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 1;
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            std::fprintf(stderr, "cannot connect to the sound server\n");
            return 1;
        }
        pa_threaded_mainloop_wait(mainloop);
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, std::uint32_t(clip.rate), std::uint8_t(clip.channels)};
    pa_stream *stream = pa_stream_new(context, "click", &spec, nullptr);
    pa_stream_set_state_callback(stream, &wakeMainStream, nullptr);
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(latencyMs * 1000), &spec));
    // Plays as soon as anything is written, and never waits to fill again.
    attr.prebuf = 0;
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
        return 1;
    while (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            std::fprintf(stderr, "cannot open a playback stream\n");
            return 1;
        }
        pa_threaded_mainloop_wait(mainloop);
    }
    pa_threaded_mainloop_unlock(mainloop);

    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root,
                      std::int16_t((screen->width_in_pixels - 320) / 2),
                      std::int16_t((screen->height_in_pixels - 240) / 2), 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(x, window);
    xcb_flush(x);
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t *e = xcb_wait_for_event(x)) {
        if ((e->response_type & 0x7f) == XCB_BUTTON_RELEASE) {
            pa_threaded_mainloop_lock(mainloop);
            pa_stream_write(stream, clip.samples.data(), clip.samples.size() * sizeof(std::int16_t), nullptr,
                            0, seek);
            pa_threaded_mainloop_unlock(mainloop);
        }
        std::free(e);
    }
    return 0;
}
