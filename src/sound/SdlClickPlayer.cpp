// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SdlClickPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <SDL.h>
#include <mpg123.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

struct HandleDeleter
{
    void operator()(mpg123_handle *h) const
    {
        mpg123_close(h);
        mpg123_delete(h);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

[[noreturn]] void fail(const QString &path, const QString &message)
{
    throw std::runtime_error(
        (QDir::toNativeSeparators(path) + QStringLiteral(": ") + message).toStdString());
}

[[noreturn]] void failDecoder(const QString &path, mpg123_handle *h)
{
    fail(path, QString::fromUtf8(mpg123_strerror(h)));
}

void initDecoderLibrary()
{
    // Needed by older libmpg123, a no-op in newer ones; once per process.
    static const int result = mpg123_init();
    (void)result;
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// SDL2 and the sound libraries it brings (some thirty of them) are loaded
// when the device is first opened, not with the program: start-up is faster
// and smaller for it, and a run with the sound off never loads them.
#define TSIFROLOV_SDL_FUNCTIONS(X)                                                            \
    X(SDL_SetHint)                                                                          \
    X(SDL_InitSubSystem)                                                                    \
    X(SDL_QuitSubSystem)                                                                    \
    X(SDL_WasInit)                                                                          \
    X(SDL_Quit)                                                                             \
    X(SDL_GetError)                                                                         \
    X(SDL_OpenAudioDevice)                                                                  \
    X(SDL_CloseAudioDevice)                                                                 \
    X(SDL_PauseAudioDevice)                                                                 \
    X(SDL_LockAudioDevice)                                                                  \
    X(SDL_UnlockAudioDevice)                                                                \
    X(SDL_TLSCleanup)

struct SdlLibrary
{
#define TSIFROLOV_SDL_POINTER(name) decltype(&::name) name = nullptr;
    TSIFROLOV_SDL_FUNCTIONS(TSIFROLOV_SDL_POINTER)
#undef TSIFROLOV_SDL_POINTER
    QString error;  // empty when every function was found
};

// Loaded once, on first use, from whichever thread comes first; never
// unloaded.
const SdlLibrary &sdl()
{
    static const SdlLibrary library = [] {
        SdlLibrary l;
        void *handle = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            l.error = QString::fromLocal8Bit(::dlerror());
            return l;
        }
#define TSIFROLOV_SDL_RESOLVE(name)                                                             \
    l.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                     \
    if (!l.name && l.error.isEmpty())                                                       \
        l.error = QStringLiteral("libSDL2 has no " #name);
        TSIFROLOV_SDL_FUNCTIONS(TSIFROLOV_SDL_RESOLVE)
#undef TSIFROLOV_SDL_RESOLVE
        return l;
    }();
    return library;
}

} // namespace

DecodedClip decodeClip(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw std::runtime_error("File not found");

    initDecoderLibrary();
    int err = MPG123_OK;
    Handle h(mpg123_new(nullptr, &err));
    if (!h)
        fail(path, QString::fromUtf8(mpg123_plain_strerror(err)));
    // Quiet: the messages go to the user through the exception, not to
    // stderr. Gapless: the encoder's delay and padding are trimmed, so the
    // click starts on its first sample.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_format_none(h.get());
    const long *rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    if (mpg123_open(h.get(), QFile::encodeName(path).constData()) != MPG123_OK)
        failDecoder(path, h.get());

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // The decoder reads up to the first frame here; a file without one ends
    // the stream (with the decoder's reason) before any format is known.
    const int formatResult = mpg123_getformat(h.get(), &rate, &channels, &encoding);
    if (formatResult == MPG123_DONE)
        fail(path, QStringLiteral("no MPEG audio in the file (%1)")
                       .arg(QString::fromUtf8(mpg123_strerror(h.get()))));
    if (formatResult != MPG123_OK)
        failDecoder(path, h.get());

    // With an encoder's info tag the decoder knows the exact length up front;
    // a file cut short decodes without complaint but falls short of it.
    off_t expected = 0;
    long delay = -1;
    double unused = 0;
    if (mpg123_getstate(h.get(), MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0)
        expected = mpg123_length(h.get());

    DecodedClip clip;
    clip.rate = int(rate);
    clip.channels = channels;
    const auto maxSamples = [&clip] {
        return std::size_t(clip.rate) * std::size_t(clip.channels) * MaxClipSeconds;
    };
    std::vector<unsigned char> buffer(32768);
    for (;;) {
        std::size_t done = 0;
        const int r = mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
        const auto *first = reinterpret_cast<const std::int16_t *>(buffer.data());
        const std::size_t room = maxSamples() - clip.samples.size();
        clip.samples.insert(clip.samples.end(), first,
                            first + std::min(done / sizeof(std::int16_t), room));
        if (r == MPG123_DONE || clip.samples.size() >= maxSamples())
            break;
        if (r == MPG123_NEW_FORMAT) {
            mpg123_getformat(h.get(), &rate, &channels, &encoding);
            if (int(rate) != clip.rate || channels != clip.channels) {
                if (!clip.samples.empty())
                    fail(path, QStringLiteral("the audio format changes within the file"));
                clip.rate = int(rate);
                clip.channels = channels;
            }
            continue;
        }
        if (r != MPG123_OK)
            failDecoder(path, h.get());
    }

    if (clip.frames() == 0)
        fail(path, QStringLiteral("no audio decoded from the file"));
    // A file longer than what is kept was not read to its end, so it can only
    // be found short within the part that was read.
    const off_t kept = off_t(maxSamples() / std::size_t(clip.channels));
    if (expected > 0 && off_t(clip.frames()) < std::min(expected, kept))
        fail(path, QStringLiteral("the file ends after %1 of its %2 samples")
                       .arg(clip.frames())
                       .arg(qint64(expected)));
    return clip;
}

namespace {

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

} // namespace

SdlClickPlayer::SdlClickPlayer(const QString &path, int bufferFrames,
                               std::chrono::milliseconds idleClose)
    : decoded(decodeClip(path))
    , bufferFrames(bufferFrames)
    , idleClose(idleClose)
{
    worker = std::thread([this] { run(); });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        pressWatcher = std::make_unique<PressWatcher>([this] { buttonPressed(); });
        app->installEventFilter(pressWatcher.get());
    }
}

SdlClickPlayer::~SdlClickPlayer()
{
    pressWatcher.reset();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
    // The hints outlive the subsystems; with nothing of SDL left in use, let
    // it free them too.
    if (sdlLoaded && sdl().SDL_WasInit(0) == 0)
        sdl().SDL_Quit();
}

void SdlClickPlayer::request(bool withPlay)
{
    {
        std::lock_guard lock(mutex);
        lastUse = std::chrono::steady_clock::now();
        switch (state.load(std::memory_order_relaxed)) {
        case DeviceState::Open:
            if (withPlay)
                startClip();
            return;
        case DeviceState::Failed:
            return;
        case DeviceState::Opening:
            playPending = playPending || withPlay;
            return;
        case DeviceState::Closed:
            playPending = withPlay;
            openRequested = true;
            state.store(DeviceState::Opening, std::memory_order_release);
            break;
        }
    }
    changed.notify_all();
}

void SdlClickPlayer::setMaySound(std::function<bool()> predicate)
{
    maySound = std::move(predicate);
}

void SdlClickPlayer::buttonPressed()
{
    if (!maySound || maySound())
        prepare();
}

void SdlClickPlayer::prepare()
{
    request(false);
}

void SdlClickPlayer::play()
{
    request(true);
}

void SdlClickPlayer::startClip()
{
    // The lock is held by the audio thread only while it copies one buffer,
    // a few microseconds.
    sdl().SDL_LockAudioDevice(device);
    position = 0;
    playing = true;
    startPending = true;
    sdl().SDL_UnlockAudioDevice(device);
}

bool SdlClickPlayer::isSounding(std::uint32_t id) const
{
    sdl().SDL_LockAudioDevice(id);
    const bool sounding = playing;
    sdl().SDL_UnlockAudioDevice(id);
    return sounding;
}

void SdlClickPlayer::run()
{
    // SDL keeps an error text per thread, freed only on request for threads
    // it did not start.
    const auto cleanup = qScopeGuard([this] {
        if (sdlLoaded)
            sdl().SDL_TLSCleanup();
    });
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || openRequested; });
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
            changed.wait(lock, [this] { return stopping; });
            return;
        }
        if (playPending)
            startClip();
        playPending = false;
        lastUse = std::chrono::steady_clock::now();
        state.store(DeviceState::Open, std::memory_order_release);
        sdl().SDL_PauseAudioDevice(device, 0);
        changed.notify_all();

        // Open until a whole idle period passes without a click, and the
        // last one has sounded.
        for (;;) {
            const auto deadline = lastUse + idleClose;
            if (changed.wait_until(lock, deadline, [this] { return stopping; }))
                break;
            if (std::chrono::steady_clock::now() < lastUse + idleClose)
                continue;
            if (isSounding(device)) {
                lastUse = std::chrono::steady_clock::now();
                continue;
            }
            break;
        }
        closeDevice(lock);
        if (stopping)
            return;
    }
}

void SdlClickPlayer::closeDevice(std::unique_lock<std::mutex> &lock)
{
    const SDL_AudioDeviceID id = device;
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
            std::chrono::steady_clock::now()
            + std::min<std::chrono::microseconds>(clipLength + 3 * buffer, MaxPlayOutAtExit);
        bool sounding = true;
        bool waited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            sounding = isSounding(id);
            if (!sounding)
                break;
            waited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The clip's last buffer still has to leave the device.
        if (waited && !sounding)
            std::this_thread::sleep_for(buffer);
    }
    // Quitting the subsystem too: some drivers keep a thread of their own
    // polling for new devices while it is up.
    sdl().SDL_CloseAudioDevice(id);
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The callback is gone: a clip cut at the end must not resume later.
    playing = false;
    startPending = false;

    lock.lock();
    device = 0;
    changed.notify_all();
}

bool SdlClickPlayer::openDevice(QString *error)
{
    if (!sdl().error.isEmpty()) {
        *error = sdl().error;
        return false;
    }
    sdlLoaded = true;
    // Without this SDL takes over SIGINT and SIGTERM, and the program would
    // no longer end on them.
    sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tsifrolov");

    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = QString::fromUtf8(sdl().SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = decoded.rate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(decoded.channels);
    want.samples = Uint16(bufferFrames);
    want.callback = &SdlClickPlayer::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, so the
    // callback always deals in the clip's own format. The device starts
    // paused; the caller lets it run once a pending click is in place.
    const SDL_AudioDeviceID id = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        *error = QString::fromUtf8(sdl().SDL_GetError());
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Written here without the mutex: nothing reads `device` unless the
    // state is Open, which the caller sets afterwards under the mutex.
    device = id;
    obtainedFrames.store(have.samples, std::memory_order_release);
    obtainedRate.store(have.freq, std::memory_order_release);
    return true;
}

void SdlClickPlayer::fill(void *userdata, std::uint8_t *stream, int len)
{
    auto *self = static_cast<SdlClickPlayer *>(userdata);
    auto *out = reinterpret_cast<std::int16_t *>(stream);
    const std::size_t wanted = std::size_t(len) / sizeof(std::int16_t);
    std::size_t copied = 0;
    if (self->playing) {
        const std::vector<std::int16_t> &s = self->decoded.samples;
        copied = std::min(wanted, s.size() - self->position);
        std::memcpy(out, s.data() + self->position, copied * sizeof(std::int16_t));
        self->position += copied;
        if (self->position >= s.size())
            self->playing = false;
        if (self->startPending) {
            self->startPending = false;
            self->startQueuedNs.store(nowNs(), std::memory_order_relaxed);
        }
    }
    std::memset(out + copied, 0, (wanted - copied) * sizeof(std::int16_t));
}

bool SdlClickPlayer::waitForDevice(int timeoutMs) const
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [this] { return state.load(std::memory_order_acquire) != DeviceState::Opening; });
    return hasDevice();
}

QString SdlClickPlayer::deviceError() const
{
    std::lock_guard lock(mutex);
    return openError;
}

std::chrono::steady_clock::time_point SdlClickPlayer::lastStartQueued() const
{
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(startQueuedNs.load(std::memory_order_relaxed)));
}
