// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The click sound as the program plays it: the clip decoded into memory when
// it is opened, and played as one voice that a click restarts, through a
// sound server's stream where one answers (PulseAudio, or PipeWire's pulse)
// and through SDL2's audio everywhere else.
#pragma once

#include "AudioDevices.h"
#include "ClickPlayer.h"
#include "ClipDecoder.h"

#include <chrono>
#include <memory>
#include <thread>

class AudioClickPlayer final : public ClickPlayer
{
public:
    // Frames per buffer of a device that pulls buffers (SDL2): ~8.7 ms at
    // 44.1 kHz. Through a sound server SDL keeps about one and a half of
    // them queued ahead of a click; at 256 frames and fewer a busy server
    // runs it dry in the middle of clicks, at 384 it did not.
    static constexpr int DefaultBufferFrames = 384;
    // How long the device stays open after the last click. An open device
    // wakes the process for every buffer even when it plays silence, so a
    // trainer left on screen closes it; a press on a button opens it again
    // before the click that follows the release.
    static constexpr std::chrono::milliseconds DefaultIdleClose{10000};
    // How long the end of the player waits for a sounding clip: the exit
    // button's own tick is heard whole, anything longer is cut so that the
    // program does not outlive its window.
    static constexpr std::chrono::milliseconds MaxPlayOutAtExit{100};
    // How long the end of the player waits for its thread, in real time: the
    // window is gone and the settings are written by then, and a sound
    // library that waits for a stopped server (SDL2's ALSA plugin for
    // PulseAudio has no time limit) must not keep the process alive. A
    // thread still busy then is left to the process's end.
    static constexpr std::chrono::milliseconds MaxWaitForThreadAtExit = MaxPlayOutAtExit;
    // How long a device that pulls buffers may take to open before the
    // player gives up on it for good; the stream has a limit of its own.
    static constexpr std::chrono::milliseconds MaxDeviceOpen{2000};

    // What the player plays on and goes by. The stream is tried first, the
    // device when the stream will not open; either may be null.
    struct Devices
    {
        std::shared_ptr<AudioOutput> stream;
        std::shared_ptr<AudioOutput> output;
        std::shared_ptr<PlayerClock> clock;
    };
    // The program's: the system's sound server stream (PulseAudio; none on
    // Windows), SDL2's device, the steady clock.
    static Devices programDevices();

    // The audio device is opened on a thread of the player's own, on the
    // first prepare() or play(), so that a slow sound server never holds up
    // a window. If neither way can be opened, play() stays silent for good;
    // a device that has not opened within MaxDeviceOpen counts as none.
    explicit AudioClickPlayer(DecodedClip clip, Devices devices = programDevices(),
                              int bufferFrames = DefaultBufferFrames,
                              std::chrono::milliseconds idleClose = DefaultIdleClose);
    // Lets a sounding click play out (at most MaxPlayOutAtExit) and closes
    // the device; waits for the player's thread at most
    // MaxWaitForThreadAtExit.
    ~AudioClickPlayer() override;

    AudioClickPlayer(const AudioClickPlayer &) = delete;
    AudioClickPlayer &operator=(const AudioClickPlayer &) = delete;

    // Starts opening the device if it is closed, and keeps an open one open
    // for another idle period; returns at once. Called on a press only when
    // the click that follows will sound, so that with the sound switched off
    // no audio library is loaded.
    void prepare() override;
    // Rewinds the voice to the first sample and lets it play; returns at
    // once. With the device closed the clip starts as soon as it is open.
    void play() override;

    // Blocks while the device is being opened (at most the timeout); true
    // when it is open. The program never calls it; tests and the benchmark do.
    bool waitForDevice(int timeoutMs) const;
    bool hasDevice() const;
    // Whether the open device is the stream (rather than the device that
    // pulls buffers); false while none is open.
    bool onStream() const;
    // Why no device could be opened: each way's reason. Said once on the
    // debug log as well, when it happens.
    QString deviceError() const;

    const DecodedClip &clip() const;
    // What the device granted; 0 until it was first opened.
    int deviceBufferFrames() const;
    int deviceRate() const;

    // When the first samples of a restarted clip were last handed to the
    // device (to the stream, or by the audio thread to the pulling device);
    // the epoch until the first play reached it.
    std::chrono::steady_clock::time_point lastStartQueued() const;

private:
    // What the player's thread uses: shared with it, so that a thread left
    // stuck in a sound library at the end never sees it destroyed.
    struct Core;

    const std::shared_ptr<Core> core;
    std::thread worker;
};
