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

// SDL2's audio device, loaded on the first open.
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

    bool open(const Format &wanted, Callback callback, void *userdata, Format *granted,
              QString *error) override
    {
        if (!sdl().error.isEmpty()) {
            *error = sdl().error;
            return false;
        }
        loaded = true;
        // Without this SDL takes over SIGINT and SIGTERM, and the program
        // would no longer end on them.
        sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tsifrolov");

        if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = QString::fromUtf8(sdl().SDL_GetError());
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = wanted.rate;
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(wanted.channels);
        want.samples = Uint16(wanted.bufferFrames);
        want.callback = callback;
        want.userdata = userdata;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        // The device starts paused.
        const SDL_AudioDeviceID opened = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (opened == 0) {
            *error = QString::fromUtf8(sdl().SDL_GetError());
            sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        id = opened;
        *granted = {have.freq, have.channels, have.samples};
        return true;
    }

    void resume() override { sdl().SDL_PauseAudioDevice(id, 0); }

    void close() override
    {
        sdl().SDL_CloseAudioDevice(id);
        // Quitting the subsystem too: some drivers keep a thread of their own
        // polling for new devices while it is up.
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        id = 0;
    }

    // The lock is held by the audio thread only while it copies one buffer,
    // a few microseconds.
    void lock() override { sdl().SDL_LockAudioDevice(id); }
    void unlock() override { sdl().SDL_UnlockAudioDevice(id); }

    void threadEnding() override
    {
        // SDL keeps an error text per thread, freed only on request for
        // threads it did not start.
        if (loaded)
            sdl().SDL_TLSCleanup();
    }

private:
    // Both only on the player's thread, and read by the destructor after it
    // ended; `id` is also read by lock() from the caller's thread, but only
    // while the player says the device is open, which it does after open().
    bool loaded = false;
    SDL_AudioDeviceID id = 0;
};

class SteadyClock final : public PlayerClock
{
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }

    void wait(std::condition_variable &cv, std::unique_lock<std::mutex> &lock,
              const std::function<bool()> &done) override
    {
        cv.wait(lock, done);
    }

    bool waitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline,
                   const std::function<bool()> &done) override
    {
        return cv.wait_until(lock, deadline, done);
    }

    void sleepFor(std::chrono::microseconds duration) override { std::this_thread::sleep_for(duration); }
};

} // namespace

SdlClickPlayer::SdlClickPlayer(const QString &path, int bufferFrames, std::chrono::milliseconds idleClose)
    : SdlClickPlayer(decodeClip(path), std::make_shared<SdlOutput>(), std::make_shared<SteadyClock>(),
                     bufferFrames, idleClose)
{
}

SdlClickPlayer::SdlClickPlayer(DecodedClip clip, std::shared_ptr<AudioOutput> output,
                               std::shared_ptr<PlayerClock> clock, int bufferFrames,
                               std::chrono::milliseconds idleClose)
    : decoded(std::move(clip))
    , bufferFrames(bufferFrames)
    , idleClose(idleClose)
    , output(std::move(output))
    , clock(std::move(clock))
    , voice(decoded.samples)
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
}

void SdlClickPlayer::request(bool withPlay)
{
    {
        std::lock_guard lock(mutex);
        lastUse = clock->now();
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
    output->lock();
    voice.start();
    output->unlock();
}

bool SdlClickPlayer::isSounding() const
{
    output->lock();
    const bool sounding = voice.isSounding();
    output->unlock();
    return sounding;
}

void SdlClickPlayer::run()
{
    const auto cleanup = qScopeGuard([this] { output->threadEnding(); });
    std::unique_lock lock(mutex);
    for (;;) {
        clock->wait(changed, lock, [this] { return stopping || openRequested; });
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
            clock->wait(changed, lock, [this] { return stopping; });
            return;
        }
        if (playPending)
            startClip();
        playPending = false;
        lastUse = clock->now();
        state.store(DeviceState::Open, std::memory_order_release);
        output->resume();
        changed.notify_all();

        // Open until a whole idle period passes without a click, and the
        // last one has sounded.
        for (;;) {
            const auto deadline = lastUse + idleClose;
            if (clock->waitUntil(changed, lock, deadline, [this] { return stopping; }))
                break;
            if (clock->now() < lastUse + idleClose)
                continue;
            if (isSounding()) {
                lastUse = clock->now();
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
            clock->now() + std::min<std::chrono::microseconds>(clipLength + 3 * buffer, MaxPlayOutAtExit);
        bool sounding = true;
        bool waited = false;
        while (clock->now() < deadline) {
            sounding = isSounding();
            if (!sounding)
                break;
            waited = true;
            clock->sleepFor(std::chrono::milliseconds(2));
        }
        // The clip's last buffer still has to leave the device.
        if (waited && !sounding)
            clock->sleepFor(buffer);
    }
    output->close();
    // The callback is gone: a clip cut at the end must not resume later.
    voice.stop();

    lock.lock();
    changed.notify_all();
}

bool SdlClickPlayer::openDevice(QString *error)
{
    AudioOutput::Format granted;
    if (!output->open({decoded.rate, decoded.channels, bufferFrames}, &SdlClickPlayer::fill, this, &granted,
                      error))
        return false;
    obtainedFrames.store(granted.bufferFrames, std::memory_order_release);
    obtainedRate.store(granted.rate, std::memory_order_release);
    return true;
}

void SdlClickPlayer::fill(void *userdata, std::uint8_t *stream, int len)
{
    auto *self = static_cast<SdlClickPlayer *>(userdata);
    if (self->voice.fill(reinterpret_cast<std::int16_t *>(stream), std::size_t(len) / sizeof(std::int16_t)))
        self->startQueuedNs.store(nowNs(), std::memory_order_relaxed);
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
