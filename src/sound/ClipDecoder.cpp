// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ClipDecoder.h"
#include "SoundLibrary.h"
#include "SoundSystem.h"

#include <QDir>

#include <mpg123.h>

#include <algorithm>
#include <memory>

namespace {

// libmpg123, loaded for one decoding and unloaded with it. The header
// renames some functions (mpg123_param is mpg123_param2, and with large-file
// offsets mpg123_open is mpg123_open_64): they are looked up under the names
// the header gives them.
class Decoder : public SoundLibrary
{
public:
    Decoder()
        : SoundLibrary(soundsystem::decoderLibrary(), MayUnload)
    {
        if (loaded().ok())
            mpg123_init(); // needed by older libmpg123, a no-op in newer ones
    }
    ~Decoder() { unload(); }

    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    TSIFROLOV_SOUND_FUNCTION(mpg123_init);
    TSIFROLOV_SOUND_FUNCTION(mpg123_new);
    TSIFROLOV_SOUND_FUNCTION(mpg123_delete);
    TSIFROLOV_SOUND_FUNCTION(mpg123_close);
    TSIFROLOV_SOUND_FUNCTION(mpg123_param);
    TSIFROLOV_SOUND_FUNCTION(mpg123_format_none);
    TSIFROLOV_SOUND_FUNCTION(mpg123_rates);
    TSIFROLOV_SOUND_FUNCTION(mpg123_format);
    TSIFROLOV_SOUND_FUNCTION(mpg123_open_fd);
    TSIFROLOV_SOUND_FUNCTION(mpg123_getformat);
    TSIFROLOV_SOUND_FUNCTION(mpg123_getstate);
    TSIFROLOV_SOUND_FUNCTION(mpg123_length);
    TSIFROLOV_SOUND_FUNCTION(mpg123_read);
    TSIFROLOV_SOUND_FUNCTION(mpg123_errcode);
    TSIFROLOV_SOUND_FUNCTION(mpg123_strerror);
    TSIFROLOV_SOUND_FUNCTION(mpg123_plain_strerror);
};

struct HandleDeleter
{
    const Decoder *lib;
    void operator()(mpg123_handle *h) const
    {
        lib->mpg123_close(h);
        lib->mpg123_delete(h);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// The clip's descriptor, closed with the decoding.
class ClosedAtEnd
{
public:
    explicit ClosedAtEnd(int descriptor)
        : descriptor(descriptor)
    {
    }
    ~ClosedAtEnd() { soundsystem::closeClipFile(descriptor); }
    ClosedAtEnd(const ClosedAtEnd &) = delete;
    ClosedAtEnd &operator=(const ClosedAtEnd &) = delete;

private:
    const int descriptor;
};

} // namespace

Result<DecodedClip> decodeClip(const QString &path)
{
    const Result<int> file = soundsystem::openClipFile(path);
    if (!file.ok())
        return Failure{file.reason()};
    const ClosedAtEnd closed(file.value());
    const auto fail = [&path](const QString &message) { return soundsystem::clipFailure(path, message); };

    Decoder lib;
    if (const Result<> loaded = lib.loaded(); !loaded.ok())
        return fail(loaded.reason());
    const auto failDecoder = [&](mpg123_handle *h) {
        return fail(QString::fromUtf8(lib.mpg123_strerror(h)));
    };

    int err = MPG123_OK;
    Handle h(lib.mpg123_new(nullptr, &err), HandleDeleter{&lib});
    if (!h)
        return fail(QString::fromUtf8(lib.mpg123_plain_strerror(err)));
    // Quiet: the messages go to the user through the result, not to
    // stderr. Gapless: the encoder's delay and padding are trimmed, so the
    // click starts on its first sample. ID3v2 tags are skipped with a seek,
    // not read: one may announce up to 256 MiB of pictures and text.
    lib.mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
    lib.mpg123_format_none(h.get());
    const long *rates = nullptr;
    std::size_t rateCount = 0;
    lib.mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        lib.mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    if (lib.mpg123_open_fd(h.get(), file.value()) != MPG123_OK)
        return failDecoder(h.get());

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // The decoder reads up to the first frame here; a file without one ends
    // the stream (with the decoder's reason) before any format is known.
    const int formatResult = lib.mpg123_getformat(h.get(), &rate, &channels, &encoding);
    if (formatResult == MPG123_DONE)
        return fail(QStringLiteral("no MPEG audio in the file (%1)")
                        .arg(QString::fromUtf8(lib.mpg123_strerror(h.get()))));
    if (formatResult != MPG123_OK)
        return failDecoder(h.get());

    // With an encoder's info tag the decoder knows the exact length up front;
    // a file cut short decodes without complaint but falls short of it.
    off_t expected = 0;
    long delay = -1;
    double unused = 0;
    if (lib.mpg123_getstate(h.get(), MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0)
        expected = lib.mpg123_length(h.get());

    DecodedClip clip;
    clip.rate = int(rate);
    clip.channels = channels;
    const auto maxSamples = [&clip] {
        return std::size_t(clip.rate) * std::size_t(clip.channels) * MaxClipSeconds;
    };
    std::vector<unsigned char> buffer(32768);
    for (;;) {
        std::size_t done = 0;
        const int r = lib.mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
        const auto *first = reinterpret_cast<const std::int16_t *>(buffer.data());
        const std::size_t room = maxSamples() - clip.samples.size();
        clip.samples.insert(clip.samples.end(), first, first + std::min(done / sizeof(std::int16_t), room));
        // Whatever follows the length the encoder announced is not audio
        // of this clip (a copy with junk appended, say): not read at all.
        if (r == MPG123_DONE || clip.samples.size() >= maxSamples()
            || (expected > 0 && off_t(clip.frames()) >= expected))
            break;
        if (r == MPG123_NEW_FORMAT) {
            lib.mpg123_getformat(h.get(), &rate, &channels, &encoding);
            if (int(rate) != clip.rate || channels != clip.channels) {
                if (!clip.samples.empty())
                    return fail(QStringLiteral("the audio format changes within the file"));
                clip.rate = int(rate);
                clip.channels = channels;
            }
            continue;
        }
        // Without an announced length, bytes after the last frame in which
        // no frame can be found are junk after the clip, not a damaged clip.
        if (r != MPG123_OK && expected == 0 && !clip.samples.empty()
            && lib.mpg123_errcode(h.get()) == MPG123_RESYNC_FAIL)
            break;
        if (r != MPG123_OK)
            return failDecoder(h.get());
    }

    if (clip.frames() == 0)
        return fail(QStringLiteral("no audio decoded from the file"));
    // A file longer than what is kept was not read to its end, so it can only
    // be found short within the part that was read.
    const off_t kept = off_t(maxSamples() / std::size_t(clip.channels));
    if (expected > 0 && off_t(clip.frames()) < std::min(expected, kept))
        return fail(QStringLiteral("the file ends after %1 of its %2 samples")
                        .arg(clip.frames())
                        .arg(qint64(expected)));
    // The vector grew by doubling: what the clip holds, and no more.
    clip.samples.shrink_to_fit();
    return clip;
}
