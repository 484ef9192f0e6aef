// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// SDL2's audio device behind AudioOutput: the way to play where no sound
// server's stream answers, and wherever SDL_AUDIODRIVER names a driver. The
// device pulls its buffers; each one is copied out of the last clip written,
// by the voice that a write restarts.

#include "AudioDevices.h"
#include "ClickVoice.h"
#include "SoundLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

// SDL2 and the sound libraries it brings (some thirty of them) are loaded
// when the device is first opened, from whichever thread comes first, and
// never unloaded nor destroyed (see SoundLibrary).
struct SdlLibrary : SoundLibrary
{
    SdlLibrary()
        : SoundLibrary(soundsystem::deviceLibrary(), StaysLoaded)
    {
    }

    TSIFROLOV_SOUND_FUNCTION(SDL_SetHint);
    TSIFROLOV_SOUND_FUNCTION(SDL_InitSubSystem);
    TSIFROLOV_SOUND_FUNCTION(SDL_QuitSubSystem);
    TSIFROLOV_SOUND_FUNCTION(SDL_WasInit);
    TSIFROLOV_SOUND_FUNCTION(SDL_Quit);
    TSIFROLOV_SOUND_FUNCTION(SDL_GetError);
    TSIFROLOV_SOUND_FUNCTION(SDL_GetCurrentAudioDriver);
    TSIFROLOV_SOUND_FUNCTION(SDL_OpenAudioDevice);
    TSIFROLOV_SOUND_FUNCTION(SDL_CloseAudioDevice);
    TSIFROLOV_SOUND_FUNCTION(SDL_PauseAudioDevice);
    TSIFROLOV_SOUND_FUNCTION(SDL_LockAudioDevice);
    TSIFROLOV_SOUND_FUNCTION(SDL_UnlockAudioDevice);
    TSIFROLOV_SOUND_FUNCTION(SDL_TLSCleanup);
};

const SdlLibrary &sdl()
{
    static const SdlLibrary &library = *new SdlLibrary;
    return library;
}

class SdlOutput final : public AudioOutput
{
public:
    ~SdlOutput() override
    {
        // The hints outlive the subsystems; with nothing of SDL left in use,
        // let it free them too.
        if (loaded && sdl().SDL_WasInit(0) == 0)
            sdl().SDL_Quit();
    }

    Result<Format> open(const Format &wanted) override
    {
        if (const Result<> loaded = sdl().loaded(); !loaded.ok())
            return Failure{loaded.reason()};
        loaded = true;
        // Without this SDL takes over SIGINT and SIGTERM, and the program
        // would no longer end on them.
        sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tsifrolov");

        if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return Failure{QString::fromUtf8(sdl().SDL_GetError())};
        }
        SDL_AudioSpec want{};
        want.freq = wanted.rate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(wanted.channels);
        want.samples = Uint16(wanted.bufferFrames);
        want.callback = &SdlOutput::fill;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        // The device starts paused, playing silence, until the first write.
        const SDL_AudioDeviceID opened = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (opened == 0) {
            const QString error = QString::fromUtf8(sdl().SDL_GetError());
            sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Failure{error};
        }
        id = opened;
        paused = true;
        openedAt = std::chrono::steady_clock::now();
        const Format granted{have.freq, have.channels, have.samples};
        // SDL's PulseAudio driver writes where the server's new stream has
        // its write index, which lags behind the read index once the stream
        // ran dry at its start: the first sound written there loses up to
        // 3 ms of its start. A quarter buffer of silence first realigns them
        // (measured with bench_sound_server).
        const char *driver = sdl().SDL_GetCurrentAudioDriver();
        leadInSamples = driver && std::strcmp(driver, "pulseaudio") == 0
                            ? std::size_t(have.samples / 4) * std::size_t(have.channels)
                            : 0;
        bufferLength =
            std::chrono::microseconds(std::int64_t(have.samples) * 1000000 / std::max(1, have.freq));
        return granted;
    }

    bool write(std::span<const std::int16_t> samples) override
    {
        sdl().SDL_LockAudioDevice(id);
        voice.start(samples);
        // Only a device that has not played a buffer since it opened needs
        // the lead-in: the click that opened it.
        if (paused && std::chrono::steady_clock::now() - openedAt < bufferLength)
            voice.leadIn(leadInSamples);
        sdl().SDL_UnlockAudioDevice(id);
        if (paused) {
            // The click is in place before the first buffer asks for it.
            sdl().SDL_PauseAudioDevice(id, 0);
            paused = false;
        }
        return true;
    }

    // The lock is held by the audio thread only while it copies one buffer,
    // a few microseconds.
    bool isSounding() const override
    {
        sdl().SDL_LockAudioDevice(id);
        const bool sounding = voice.isSounding();
        sdl().SDL_UnlockAudioDevice(id);
        return sounding;
    }

    void close() override
    {
        sdl().SDL_CloseAudioDevice(id);
        // Quitting the subsystem too: some drivers keep a thread of their own
        // polling for new devices while it is up.
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        id = 0;
        // The callback is gone: a clip cut at the end must not resume later.
        voice.stop();
    }

    std::chrono::steady_clock::time_point lastStart() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(startNs.load()));
    }

    void threadEnding() override
    {
        // SDL keeps an error text per thread, freed only on request for
        // threads it did not start.
        if (loaded)
            sdl().SDL_TLSCleanup();
    }

private:
    static void fill(void *self, Uint8 *stream, int len)
    {
        auto *out = static_cast<SdlOutput *>(self);
        if (out->voice.fill(reinterpret_cast<std::int16_t *>(stream),
                            std::size_t(len) / sizeof(std::int16_t)))
            out->startNs.store(std::chrono::steady_clock::now().time_since_epoch().count());
    }

    // All on the player's thread, but for `voice`, which the audio thread
    // plays under the device's lock, and `startNs`.
    bool loaded = false;
    SDL_AudioDeviceID id = 0;
    bool paused = false;
    std::chrono::steady_clock::time_point openedAt;
    std::chrono::microseconds bufferLength{0};
    std::size_t leadInSamples = 0;
    ClickVoice voice;
    std::atomic<std::chrono::steady_clock::rep> startNs{0};
};

} // namespace

std::shared_ptr<AudioOutput> sdlAudioOutput()
{
    return std::make_shared<SdlOutput>();
}
