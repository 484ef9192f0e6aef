// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real player: the shipped clip, the files it refuses, and what reaches
// the audio device. Most cases run the player on a device and a clock driven
// by hand, buffer by buffer and millisecond by millisecond, so that what they
// see does not depend on how busy the machine is; one runs it on SDL's disk
// driver, which stands in for the sound card and writes every sample the
// device plays into a file.

#include "AudioClickPlayer.h"
#include "ClickVoice.h"
#include "ClipFiles.h"
#include "HandAudio.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

int peakOf(const std::int16_t *s, std::size_t n)
{
    int peak = 0;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

struct Burst
{
    std::size_t start = 0;
    std::size_t end = 0; // one past the last sound
};

// Runs of sound separated by at least `gap` samples of exact silence (the
// device plays exact zeros between clicks).
QList<Burst> burstsIn(const std::vector<std::int16_t> &out, std::size_t gap)
{
    QList<Burst> bursts;
    std::size_t lastSound = 0;
    bool any = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0)
            continue;
        if (!any || i - lastSound > gap)
            bursts.append({i, i + 1});
        bursts.last().end = i + 1;
        lastSound = i;
        any = true;
    }
    return bursts;
}

// Threads of this process: the audio device runs one while it is open.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A clip whose sample k is k + 1: every sample tells where it came from,
// and none is silence.
std::vector<std::int16_t> numberedClip(int length)
{
    std::vector<std::int16_t> clip(std::size_t(length), 0);
    for (int k = 0; k < length; ++k)
        clip[std::size_t(k)] = std::int16_t(k + 1);
    return clip;
}

// The clip without the exact zeros it may end with: what a burst holds.
std::size_t soundingLength(const DecodedClip &c)
{
    std::size_t n = c.samples.size();
    while (n > 0 && c.samples[n - 1] == 0)
        --n;
    return n;
}

// The burst is the clip exactly, from its first sample: no conversion,
// nothing cut, nothing laid over it.
bool isWholeClip(const std::vector<std::int16_t> &out, const Burst &b, const DecodedClip &clip)
{
    const std::size_t n = soundingLength(clip);
    return b.end - b.start == n
           && std::equal(clip.samples.begin(), clip.samples.begin() + std::ptrdiff_t(n),
                         out.begin() + std::ptrdiff_t(b.start));
}

bool allZero(const std::int16_t *s, std::size_t n)
{
    return std::all_of(s, s + n, [](std::int16_t v) { return v == 0; });
}

bool allZero(const std::vector<std::int16_t> &s)
{
    return allZero(s.data(), s.size());
}

// The whole clip, sample for sample, starts at `at`.
bool clipAt(const std::vector<std::int16_t> &out, std::size_t at, const DecodedClip &clip)
{
    return at + clip.samples.size() <= out.size()
           && std::equal(clip.samples.begin(), clip.samples.end(), out.begin() + std::ptrdiff_t(at));
}

// The whole clip from the first sample, and exact silence after it.
bool isClipThenSilence(const std::vector<std::int16_t> &out, const DecodedClip &clip)
{
    return clipAt(out, 0, clip)
           && allZero(out.data() + clip.samples.size(), out.size() - clip.samples.size());
}

// The one line the player logs when no device will open, with the reason.
QRegularExpression noDeviceLine(const QString &reason)
{
    return QRegularExpression(QStringLiteral("^tsifrolov: no audio device, the clicks stay silent: .*")
                              + QRegularExpression::escape(reason) + QLatin1Char('$'));
}

// Expects that line once, and fails on any second one.
void expectNoDeviceLineOnce(const QString &reason)
{
    QTest::ignoreMessage(QtWarningMsg, noDeviceLine(reason));
    QTest::failOnWarning(noDeviceLine(QString()));
}

// The player on a hand-driven device and clock.
struct HandRig
{
    enum Ways { DeviceOnly, StreamFirst };

    explicit HandRig(const DecodedClip &clip,
                     std::chrono::milliseconds idleClose = AudioClickPlayer::DefaultIdleClose,
                     Ways ways = DeviceOnly)
    {
        const AudioClickPlayer::Devices devices{ways == DeviceOnly ? nullptr : stream, device, clock};
        player = std::make_unique<AudioClickPlayer>(clip, devices, AudioClickPlayer::DefaultBufferFrames,
                                                    idleClose);
    }

    // Opens the device as a press does, and waits for the player's thread
    // to be done with it.
    bool open()
    {
        player->prepare();
        return player->waitForDevice(10000) && clock->settle();
    }

    // The buffers until the clip has surely run out, one more than it fills.
    std::vector<std::int16_t> pullClip(const DecodedClip &clip)
    {
        std::vector<std::int16_t> out;
        const std::size_t n = device->bufferSamples();
        for (std::size_t i = 0; i <= clip.samples.size() / n + 1; ++i) {
            const std::vector<std::int16_t> b = device->pull();
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

    const std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
    const std::shared_ptr<HandDevice> device = std::make_shared<HandDevice>();
    const std::shared_ptr<HandStream> stream = std::make_shared<HandStream>(clock);
    std::unique_ptr<AudioClickPlayer> player;
};

// A clip of exactly that length whose every sample tells its place
// (sample k is k % 30000 + 1, never silence), at 44.1 kHz, mono.
DecodedClip toneOf(std::chrono::milliseconds length)
{
    DecodedClip clip;
    clip.rate = 44100;
    clip.channels = 1;
    clip.samples.resize(std::size_t(clip.rate * length.count() / 1000));
    for (std::size_t k = 0; k < clip.samples.size(); ++k)
        clip.samples[k] = std::int16_t(k % 30000 + 1);
    return clip;
}

// One thing that happens to the player in an idle-close run, and whether its
// device is open afterwards.
struct Step
{
    enum Kind { Wait, Click, Press, Sound };
    Kind kind = Wait;
    int ms = 0; // how long a Wait is
    bool open = true;
};

Step passes(int ms, bool open)
{
    return {Step::Wait, ms, open};
}

Step click()
{
    return {Step::Click, 0, true};
}

Step press()
{
    return {Step::Press, 0, true};
}

// The device plays the pending click out, buffer by buffer, with no time
// passing.
Step sound()
{
    return {Step::Sound, 0, true};
}

} // namespace

class TestSdlPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void shippedClipIsAShortClick();
    void refusedFiles_data();
    void refusedFiles();
    void acceptedFiles_data();
    void acceptedFiles();
    void longFilesAreCut_data();
    void longFilesAreCut();

    void voiceBufferByBuffer_data();
    void voiceBufferByBuffer();
    void voiceStopCutsAndForgetsTheStart();
    void voiceLeadIn_data();
    void voiceLeadIn();

    void onePlayWritesOneClip();
    void spacedPlaysGiveOneBurstEach();
    void quickPlaysRestart();
    void playOutAtDestruction_data();
    void playOutAtDestruction();
    void idleClose_data();
    void idleClose();
    void failedDeviceStaysSilentForGood();
    void stuckDevice_data();
    void stuckDevice();

    void streamTakesEachClickWhole_data();
    void streamTakesEachClickWhole();
    void streamIdleClose_data();
    void streamIdleClose();
    void streamPlayOutAtDestruction_data();
    void streamPlayOutAtDestruction();
    void deviceWhenNoStream_data();
    void deviceWhenNoStream();
    void lostStreamReopens();

    void deviceSleepsUntilNeeded();
    void noDeviceStaysSilent();
    void diskDevicePlaysTheClipAndCloses();

private:
    // Writes the bytes as click.mp3 in a folder of the test's own.
    QString placeFile(const QString &name, const QByteArray &bytes);

    QTemporaryDir tmp;
    // The clip the program ships, decoded once for every case that plays it.
    DecodedClip builtClick;
};

void TestSdlPlayer::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY2(QFile::exists(builtClip()), qPrintable(builtClip()));
    const Result<DecodedClip> decoded = decodeClip(builtClip());
    QVERIFY2(decoded.ok(), qPrintable(decoded.reason()));
    builtClick = decoded.value();
}

void TestSdlPlayer::init()
{
    qputenv("SDL_AUDIODRIVER", "disk");
}

QString TestSdlPlayer::placeFile(const QString &name, const QByteArray &bytes)
{
    const QString dir = tmp.path() + QLatin1Char('/') + name;
    const QString path = dir + QStringLiteral("/click.mp3");
    if (!QDir().mkpath(dir) || !placeClip(path, ClipKind::File, bytes))
        return {};
    return path;
}

void TestSdlPlayer::shippedClipIsAShortClick()
{
    const DecodedClip &clip = builtClick;
    QVERIFY(clip.rate >= 22050);
    QVERIFY(clip.channels == 1 || clip.channels == 2);
    const double seconds = double(clip.frames()) / clip.rate;
    QVERIFY2(seconds <= 0.060, qPrintable(QString::number(seconds)));
    QVERIFY2(seconds >= 0.005, qPrintable(QString::number(seconds)));
    // No leading silence: the encoder's delay is trimmed and the tick is at
    // full strength within its first millisecond.
    const int whole = peakOf(clip.samples.data(), clip.samples.size());
    const std::size_t firstMs = std::size_t(clip.rate / 1000) * std::size_t(clip.channels);
    QVERIFY(whole > 8000);
    QVERIFY2(peakOf(clip.samples.data(), firstMs) > whole / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(peakOf(clip.samples.data(), firstMs)).arg(whole)));
}

// clang-format off
void TestSdlPlayer::refusedFiles_data()
{
    QTest::addColumn<ClipKind>("kind");
    QTest::addColumn<QByteArray>("content");  // what click.mp3 holds
    // What the message says after the file's name; empty: the decoder's
    // reason. Only a name with nothing at it is "File not found".
    QTest::addColumn<QString>("said");

    const QByteArray real = readBuiltClip();
    QVERIFY(!real.isEmpty());
    const QByteArray noise = randomBytes(8192, 20240501);

    QTest::newRow("missing") << ClipKind::Missing << QByteArray() << QString();
    QTest::newRow("directory") << ClipKind::Directory << QByteArray() << QStringLiteral("a folder");
    // Opened like a file, it would wait for a writer for ever.
    QTest::newRow("FIFO") << ClipKind::Fifo << QByteArray() << QStringLiteral("a named pipe (FIFO)");
    QTest::newRow("link to a device") << ClipKind::DeviceLink << QByteArray() << QStringLiteral("a device");
    QTest::newRow("link loop") << ClipKind::LinkLoop << QByteArray() << QStringLiteral("loop");
    QTest::newRow("dangling link") << ClipKind::DanglingLink << QByteArray()
                                   << QStringLiteral("gone.mp3, which does not exist");
    QTest::newRow("empty") << ClipKind::File << QByteArray() << QString();
    QTest::newRow("text") << ClipKind::File << QByteArray("This is not a sound.\nReally.\n") << QString();
    QTest::newRow("random bytes") << ClipKind::File << noise << QString();
    QTest::newRow("first frame only") << ClipKind::File << real.left(real.size() / 4) << QString();
    QTest::newRow("cut in half") << ClipKind::File << real.left(real.size() / 2) << QString();
    QTest::newRow("last frame cut") << ClipKind::File << real.left(real.size() - 100) << QString();
    // Junk within the length the encoder announced is damage, not an end.
    QTest::newRow("2 KiB of zeros in the middle")
        << ClipKind::File << real.left(real.size() / 2) + QByteArray(2048, '\0') + real.mid(real.size() / 2)
        << QString();
    QTest::newRow("WAV header") << ClipKind::File << QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16) + noise
                                << QString();
}
// clang-format on

void TestSdlPlayer::refusedFiles()
{
    QFETCH(ClipKind, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, said);

    const QString dir = tmp.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/click.mp3");
    QVERIFY(placeClip(path, kind, content));

    const Result<DecodedClip> decoded = decodeClip(path);
    QVERIFY2(!decoded.ok(), "the file was accepted");
    const QString message = decoded.reason();
    if (kind == ClipKind::Missing) {
        QCOMPARE(message, QStringLiteral("File not found"));
        return;
    }
    // What is wrong, after the file it is about.
    QVERIFY2(message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")), qPrintable(message));
    if (said.isEmpty())
        QVERIFY2(message.size() > path.size() + 10, qPrintable(message));
    else
        QVERIFY2(message.contains(said), qPrintable(message));
}

// clang-format off
void TestSdlPlayer::acceptedFiles_data()
{
    // The shipped click with more around it; what is decoded is the click,
    // as the same file decodes without it.
    QTest::addColumn<bool>("tagged");  // with the encoder's info frame, which announces the length
    QTest::addColumn<int>("id3v2MiB");  // an ID3v2 tag of that size before it; 0: none
    QTest::addColumn<QByteArray>("after");

    const QByteArray text = QByteArray("a line of text after the sound\n").repeated(70).left(2048);
    QTest::newRow("2 KiB of zeros after it") << true << 0 << QByteArray(2048, '\0');
    QTest::newRow("2 KiB of text after it") << true << 0 << text;
    QTest::newRow("untagged, 2 KiB of zeros after it") << false << 0 << QByteArray(2048, '\0');
    QTest::newRow("untagged, 2 KiB of text after it") << false << 0 << text;
    // Nearly the largest tag the format allows, mostly unwritten (a sparse
    // file): skipped, not read.
    QTest::newRow("a 250 MiB ID3v2 tag before it") << true << 250 << QByteArray();
}
// clang-format on

void TestSdlPlayer::acceptedFiles()
{
    QFETCH(bool, tagged);
    QFETCH(int, id3v2MiB);
    QFETCH(QByteArray, after);

    QByteArray audio = readBuiltClip();
    QVERIFY(!audio.isEmpty());
    if (!tagged) {
        // The info frame is the first frame; it carries no sound.
        const qsizetype first = clipfiles_detail::frameLength(audio, 0);
        QVERIFY(first > 0 && audio.left(first).contains("Info"));
        audio = audio.mid(first);
    }
    const QString plain =
        placeFile(QStringLiteral("plain %1").arg(QString::fromLatin1(QTest::currentDataTag())), audio);
    QVERIFY(!plain.isEmpty());
    const DecodedClip expected = decodeClip(plain).value();
    QVERIFY(expected.frames() > 0);

    const QString path = placeFile(QString::fromLatin1(QTest::currentDataTag()), {});
    QVERIFY(!path.isEmpty());
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (id3v2MiB > 0) {
            // ID3v2.4 header: the size in four 7-bit bytes, then one frame.
            const quint32 size = quint32(id3v2MiB) << 20;
            QByteArray header("ID3\x04\x00\x00", 6);
            for (int shift = 21; shift >= 0; shift -= 7)
                header += char((size >> shift) & 0x7F);
            header += QByteArray("TIT2\x00\x00\x00\x06\x00\x00\x03"
                                 "click",
                                 15);
            QVERIFY(f.write(header) == header.size());
            QVERIFY(f.seek(10 + qint64(size)));
        }
        QVERIFY(f.write(audio + after) == audio.size() + after.size());
    }

    const auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("rchar: "))
                return line.mid(7).toLongLong();
        return qint64(-1);
    };
    const qint64 readBefore = bytesRead();
    const Result<DecodedClip> decoded = decodeClip(path);
    QVERIFY2(decoded.ok(), qPrintable(decoded.reason()));
    const DecodedClip &clip = decoded.value();
    const qint64 read = bytesRead() - readBefore;
    QCOMPARE(clip.rate, expected.rate);
    QCOMPARE(clip.channels, expected.channels);
    QVERIFY(clip.samples == expected.samples);
    // The tag was passed over with a seek: what was read is the sound and
    // little more.
    if (id3v2MiB > 0 && readBefore >= 0)
        QVERIFY2(read < (1 << 20), qPrintable(QStringLiteral("%1 bytes read").arg(read)));
}

// clang-format off
void TestSdlPlayer::longFilesAreCut_data()
{
    QTest::addColumn<double>("seconds");      // what the file's tag announces
    QTest::addColumn<double>("keepSeconds");  // where the file really ends; -1 at its end
    QTest::addColumn<bool>("refused");

    QTest::newRow("30 s") << 30.0 << -1.0 << false;
    QTest::newRow("2.5 s") << 2.5 << -1.0 << false;
    QTest::newRow("1 s, shorter than the cut") << 1.0 << -1.0 << false;
    // Broken off beyond the part that is read: nothing wrong is heard.
    QTest::newRow("30 s announced, 10 s there") << 30.0 << 10.0 << false;
    // Broken off within it: the same refusal as for a click cut short.
    QTest::newRow("30 s announced, 1 s there") << 30.0 << 1.0 << true;
    QTest::newRow("1.5 s announced, 1 s there") << 1.5 << 1.0 << true;
}
// clang-format on

void TestSdlPlayer::longFilesAreCut()
{
    QFETCH(double, seconds);
    QFETCH(double, keepSeconds);
    QFETCH(bool, refused);

    const LongClip file = longClip(seconds, keepSeconds);
    QVERIFY(!file.bytes.isEmpty());
    const QString path =
        placeFile(QStringLiteral("long %1").arg(QString::fromLatin1(QTest::currentDataTag())), file.bytes);
    QVERIFY(!path.isEmpty());
    const DecodedClip &click = builtClick;

    const Result<DecodedClip> decoded = decodeClip(path);
    const DecodedClip &clip = decoded.value();
    if (decoded.ok()) {
        QVERIFY2(!refused, "the file was accepted");
    } else {
        const QString message = decoded.reason();
        QVERIFY2(refused, qPrintable(message));
        // Measured against the length the whole file announces.
        QVERIFY2(message.endsWith(QStringLiteral(" of its %1 samples").arg(file.announcedFrames)),
                 qPrintable(message));
        return;
    }
    QCOMPARE(clip.rate, click.rate);
    QCOMPARE(clip.channels, click.channels);
    const qint64 cut = qint64(clip.rate) * MaxClipSeconds;
    QCOMPARE(qint64(clip.frames()), std::min(file.announcedFrames, cut));
    // It starts with the click that the file repeats.
    const std::size_t n = soundingLength(click);
    QVERIFY(
        std::equal(click.samples.begin(), click.samples.begin() + std::ptrdiff_t(n), clip.samples.begin()));
}

// clang-format off
void TestSdlPlayer::voiceBufferByBuffer_data()
{
    QTest::addColumn<int>("clipLength");
    QTest::addColumn<int>("bufferLength");
    QTest::addColumn<QList<int>>("clicks"); // the buffer each click comes before
    QTest::addColumn<QList<int>>("from"); // where in the clip each buffer begins; -1 silent
    QTest::addColumn<QList<int>>("reported"); // the buffers that say a clip starts in them

    QTest::newRow("one click, the clip ends inside a buffer")
        << 10 << 4 << QList<int>{0} << QList<int>{0, 4, 8, -1, -1} << QList<int>{0};
    QTest::newRow("the clip ends on a buffer's edge")
        << 8 << 4 << QList<int>{0} << QList<int>{0, 4, -1} << QList<int>{0};
    QTest::newRow("silence until the click")
        << 10 << 4 << QList<int>{2} << QList<int>{-1, -1, 0, 4, 8, -1} << QList<int>{2};
    QTest::newRow("a click while the clip sounds restarts it with the next buffer")
        << 10 << 4 << QList<int>{0, 1} << QList<int>{0, 0, 4, 8, -1} << QList<int>{0, 1};
    QTest::newRow("a click in the clip's last buffer")
        << 10 << 4 << QList<int>{0, 2} << QList<int>{0, 4, 0, 4, 8, -1} << QList<int>{0, 2};
    QTest::newRow("a click before every buffer")
        << 10 << 4 << QList<int>{0, 1, 2, 3} << QList<int>{0, 0, 0, 0, 4, 8, -1} << QList<int>{0, 1, 2, 3};
    QTest::newRow("two clicks between the same buffers start it once")
        << 10 << 4 << QList<int>{0, 0} << QList<int>{0, 4, 8, -1} << QList<int>{0};
    QTest::newRow("a click after the clip ended plays it again")
        << 10 << 4 << QList<int>{0, 4} << QList<int>{0, 4, 8, -1, 0, 4, 8, -1} << QList<int>{0, 4};
    QTest::newRow("a buffer longer than the clip")
        << 10 << 32 << QList<int>{0} << QList<int>{0, -1} << QList<int>{0};
    QTest::newRow("one-sample buffers")
        << 3 << 1 << QList<int>{0} << QList<int>{0, 1, 2, -1} << QList<int>{0};
}
// clang-format on

void TestSdlPlayer::voiceBufferByBuffer()
{
    QFETCH(int, clipLength);
    QFETCH(int, bufferLength);
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, from);
    QFETCH(QList<int>, reported);

    // The voice plays the clip where it lies: it must outlive the voice.
    const std::vector<std::int16_t> clip = numberedClip(clipLength);
    ClickVoice voice(clip);

    for (int b = 0; b < from.size(); ++b) {
        for (int c : clicks) {
            if (c == b)
                voice.start();
        }
        // Not silence to start with: the voice has to write every sample.
        std::vector<std::int16_t> out(std::size_t(bufferLength), 0x5555);
        const bool started = voice.fill(out.data(), out.size());

        std::vector<std::int16_t> expected(std::size_t(bufferLength), 0);
        for (int i = 0; from[b] >= 0 && i < bufferLength && from[b] + i < clipLength; ++i)
            expected[std::size_t(i)] = std::int16_t(from[b] + i + 1);
        const QString where = QStringLiteral("buffer %1").arg(b);
        QVERIFY2(out == expected, qPrintable(where));
        QVERIFY2(started == reported.contains(b), qPrintable(where));
        QVERIFY2(voice.isSounding() == (from[b] >= 0 && from[b] + bufferLength < clipLength),
                 qPrintable(where));
    }
}

void TestSdlPlayer::voiceStopCutsAndForgetsTheStart()
{
    std::vector<std::int16_t> clip(100, 0);
    for (std::size_t k = 0; k < clip.size(); ++k)
        clip[k] = std::int16_t(k + 1);
    ClickVoice voice(clip);
    std::vector<std::int16_t> out(16, 0x5555);

    // The device goes away while the clip sounds: it does not go on where it
    // was cut when a device plays again.
    voice.start();
    QVERIFY(voice.fill(out.data(), out.size()));
    QCOMPARE(out.front(), std::int16_t(1));
    voice.stop();
    QVERIFY(!voice.isSounding());
    std::fill(out.begin(), out.end(), 0x5555);
    QVERIFY(!voice.fill(out.data(), out.size()));
    QVERIFY(allZero(out));

    // Nor does a click that was waiting for the next buffer.
    voice.start();
    voice.stop();
    std::fill(out.begin(), out.end(), 0x5555);
    QVERIFY(!voice.fill(out.data(), out.size()));
    QVERIFY(allZero(out));

    // The next click starts from the first sample.
    voice.start();
    QVERIFY(voice.fill(out.data(), out.size()));
    QCOMPARE(out.front(), std::int16_t(1));
    QCOMPARE(out.back(), std::int16_t(16));
}

void TestSdlPlayer::onePlayWritesOneClip()
{
    const DecodedClip &clip = builtClick;
    HandRig rig(clip);
    QVERIFY(rig.open());
    QVERIFY(rig.player->hasDevice());
    QCOMPARE(rig.player->deviceBufferFrames(), AudioClickPlayer::DefaultBufferFrames);
    QCOMPARE(rig.player->deviceRate(), clip.rate);

    // An open device plays exact silence until the click.
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::int16_t> b = rig.device->pull();
        QCOMPARE(b.size(), rig.device->bufferSamples());
        QVERIFY(allZero(b));
    }
    QCOMPARE(rig.player->lastStartQueued().time_since_epoch().count(), 0);

    rig.player->play();
    // The click goes out whole from the next buffer on, and is counted as
    // queued with that buffer and no later one.
    std::vector<std::int16_t> out = rig.device->pull();
    const auto queued = rig.player->lastStartQueued();
    QVERIFY(queued.time_since_epoch().count() != 0);
    const std::vector<std::int16_t> more = rig.pullClip(clip);
    out.insert(out.end(), more.begin(), more.end());
    QCOMPARE(rig.player->lastStartQueued(), queued);

    QVERIFY(isClipThenSilence(out, clip));
    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), 1);
    QVERIFY(isWholeClip(out, bursts.first(), clip));
}

void TestSdlPlayer::spacedPlaysGiveOneBurstEach()
{
    const DecodedClip &clip = builtClick;
    HandRig rig(clip);
    QVERIFY(rig.open());
    const std::size_t n = rig.device->bufferSamples();

    // Clicks thirteen buffers apart, about 150 ms at 44.1 kHz.
    constexpr int plays = 4;
    constexpr std::size_t buffersApart = 13;
    std::vector<std::int16_t> out;
    for (int i = 0; i < plays; ++i) {
        rig.player->play();
        for (std::size_t b = 0; b < buffersApart; ++b) {
            const std::vector<std::int16_t> buffer = rig.device->pull();
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
    }

    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), plays);
    for (const Burst &b : bursts)
        QVERIFY(isWholeClip(out, b, clip));
    // Each with the first buffer after its click: as far apart as played.
    for (int i = 0; i < plays; ++i)
        QVERIFY2(clipAt(out, std::size_t(i) * buffersApart * n, clip), qPrintable(QString::number(i)));
}

void TestSdlPlayer::quickPlaysRestart()
{
    const DecodedClip &clip = builtClick;
    const std::size_t n = soundingLength(clip);
    HandRig rig(clip);
    QVERIFY(rig.open());
    const std::size_t perBuffer = rig.device->bufferSamples();
    QVERIFY(perBuffer < n);

    // Eight clicks, two in the time of each buffer, each well inside the
    // clip.
    std::vector<std::int16_t> out;
    for (int i = 0; i < 8; ++i) {
        rig.player->play();
        if (i % 2 == 1) {
            const std::vector<std::int16_t> b = rig.device->pull();
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    const std::vector<std::int16_t> rest = rig.pullClip(clip);
    out.insert(out.end(), rest.begin(), rest.end());

    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), 1);
    const Burst b = bursts.first();
    // Copies laid over each other would sum up; restarts never exceed the
    // clip's own peak.
    QVERIFY(peakOf(out.data() + b.start, b.end - b.start) <= peakOf(clip.samples.data(), n));
    // Every sample is the clip's, continuing or starting over; the burst ends
    // with one whole clip, and it is shorter than the clips one after another.
    std::size_t k = 0;
    for (std::size_t i = b.start; i < b.end; ++i) {
        if (k < clip.samples.size() && out[i] == clip.samples[k]) {
            ++k;
            continue;
        }
        QVERIFY2(out[i] == clip.samples[0] && out[i + 1] == clip.samples[1] && out[i + 2] == clip.samples[2],
                 qPrintable(
                     QStringLiteral("sample %1 is neither the clip's next nor its first").arg(i - b.start)));
        k = 1;
    }
    QVERIFY(k >= n);
    // The clicks span four buffers: at least one restart was heard, and far
    // fewer samples than eight clips.
    QVERIFY2(b.end - b.start > n, qPrintable(QString::number(b.end - b.start)));
    QVERIFY(b.end - b.start < 3 * n);
    QVERIFY(std::equal(clip.samples.begin(), clip.samples.begin() + std::ptrdiff_t(n),
                       out.begin() + std::ptrdiff_t(b.end - n)));
    // Exactly: each of the first three buffers starts the clip over, the
    // fourth plays it to its end.
    for (std::size_t i = 0; i < 3; ++i) {
        QVERIFY2(std::equal(clip.samples.begin(), clip.samples.begin() + std::ptrdiff_t(perBuffer),
                            out.begin() + std::ptrdiff_t(i * perBuffer)),
                 qPrintable(QStringLiteral("buffer %1").arg(i)));
    }
    const std::vector<std::int16_t> tail(out.begin() + std::ptrdiff_t(3 * perBuffer), out.end());
    QVERIFY(isClipThenSilence(tail, clip));
}

// clang-format off
void TestSdlPlayer::playOutAtDestruction_data()
{
    QTest::addColumn<bool>("song"); // a 30 s file in the click's place
    QTest::addColumn<bool>("click"); // a click was made before the end
    QTest::addColumn<int>("playedBefore"); // buffers of it the device played before the end
    QTest::addColumn<bool>("whole"); // it is heard to its end

    // The exit button ticks and the program ends at once: the tick is heard
    // whole all the same.
    QTest::newRow("the exit's own click") << false << true << 0 << true;
    QTest::newRow("a click half played") << false << true << 2 << true;
    QTest::newRow("nothing sounding") << false << false << 0 << false;
    // A song sounding when the program ends: the end does not wait for it
    // to run out.
    QTest::newRow("a song") << true << true << 0 << false;
}
// clang-format on

void TestSdlPlayer::playOutAtDestruction()
{
    QFETCH(bool, song);
    QFETCH(bool, click);
    QFETCH(int, playedBefore);
    QFETCH(bool, whole);

    DecodedClip clip;
    if (song) {
        const QString path = placeFile(QStringLiteral("song"), longClip(30).bytes);
        QVERIFY(!path.isEmpty());
        clip = decodeClip(path).value();
        QCOMPARE(qint64(clip.frames()), qint64(clip.rate) * MaxClipSeconds);
    } else {
        clip = builtClick;
    }
    HandRig rig(clip);
    QVERIFY(rig.open());
    // The device plays in real time: as much as the end sleeps.
    HandDevice *device = rig.device.get();
    rig.clock->whileSleeping = [device](std::chrono::microseconds d) { device->runFor(d); };
    const auto buffer = device->bufferLength();

    if (click)
        rig.player->play();
    for (int i = 0; i < playedBefore; ++i)
        device->pull();
    const auto endStarts = rig.clock->now();
    rig.player.reset();
    const auto waited = rig.clock->now() - endStarts;

    QVERIFY(!device->isOpenNow());
    QCOMPARE(device->closes(), 1);
    const std::vector<std::int16_t> out = device->heard();
    // Never longer than the cap, and for a clip that ended before it, the
    // one buffer that still had to leave the device.
    const auto waitedMs = std::chrono::duration<double, std::milli>(waited).count();
    QVERIFY2(waited <= AudioClickPlayer::MaxPlayOutAtExit + buffer, qPrintable(QString::number(waitedMs)));
    if (!click) {
        QCOMPARE(waited.count(), 0);
        QVERIFY(allZero(out));
        return;
    }
    if (whole) {
        QVERIFY(isClipThenSilence(out, clip));
        const QList<Burst> bursts = burstsIn(out, 1000);
        QCOMPARE(bursts.size(), 1);
        QVERIFY(isWholeClip(out, bursts.first(), clip));
        return;
    }
    // Cut at the cap: what reached the device is the song's beginning as it
    // is, a small part of the two seconds.
    QVERIFY2(waited >= AudioClickPlayer::MaxPlayOutAtExit, qPrintable(QString::number(waitedMs)));
    QVERIFY(!out.empty());
    QVERIFY(std::equal(out.begin(), out.end(), clip.samples.begin()));
    QVERIFY2(out.size() < clip.samples.size() / 4,
             qPrintable(QStringLiteral("%1 ms of the clip played")
                            .arg(double(out.size()) * 1000 / clip.rate / clip.channels)));
}

// clang-format off
void TestSdlPlayer::idleClose_data()
{
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("opens"); // how often the device was opened in all

    // As the program has it.
    const int idle = int(AudioClickPlayer::DefaultIdleClose.count());

    // Closed after the idle period: nothing wakes the program while it waits
    // for the user.
    QTest::newRow("closes after a whole idle period, not before")
        << idle << QList<Step>{press(), passes(idle - 1, true), passes(1, false)} << 1;
    QTest::newRow("a click starts the period again")
        << idle << QList<Step>{press(), passes(6000, true),     click(),
                               sound(), passes(idle - 1, true), passes(1, false)}
        << 1;
    QTest::newRow("a press starts the period again")
        << idle << QList<Step>{press(), passes(6000, true), press(), passes(idle - 1, true), passes(1, false)}
        << 1;
    QTest::newRow("a click still sounding holds it open")
        << idle << QList<Step>{press(),         click(), passes(idle, true), sound(), passes(idle - 1, true),
                               passes(1, false)}
        << 1;
    // A click on the sleeping device is not lost: it opens the device again
    // and sounds whole.
    QTest::newRow("a click reopens the closed device")
        << idle << QList<Step>{press(), passes(idle, false),    click(),
                               sound(), passes(idle - 1, true), passes(1, false)}
        << 2;
    QTest::newRow("a click opens the sleeping device")
        << idle << QList<Step>{click(), sound(), passes(idle, false)} << 1;

    // Clicks 150 ms apart for three idle periods: the device never closes
    // under them, so none of them waits for it.
    QList<Step> busy{press()};
    for (int i = 0; i < 8; ++i)
        busy << click() << sound() << passes(150, true);
    busy << passes(249, true) << passes(1, false);
    QTest::newRow("clicks keep it open") << 400 << busy << 1;
}
// clang-format on

void TestSdlPlayer::idleClose()
{
    QFETCH(int, idleMs);
    QFETCH(QList<Step>, steps);
    QFETCH(int, opens);

    const DecodedClip &clip = builtClick;
    HandRig rig(clip, std::chrono::milliseconds(idleMs));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        const QByteArray where = QByteArrayLiteral("step ") + QByteArray::number(i);
        switch (step.kind) {
        case Step::Wait:
            QVERIFY2(rig.clock->advance(std::chrono::milliseconds(step.ms)), where);
            break;
        case Step::Click:
        case Step::Press:
            if (step.kind == Step::Click)
                rig.player->play();
            else
                rig.player->prepare();
            QVERIFY2(rig.player->waitForDevice(10000), where);
            QVERIFY2(rig.clock->settle(), where);
            break;
        case Step::Sound:
            QVERIFY2(isClipThenSilence(rig.pullClip(clip), clip), where);
            break;
        }
        QVERIFY2(rig.player->hasDevice() == step.open, where);
        QVERIFY2(rig.device->isOpenNow() == step.open, where);
    }
    QCOMPARE(rig.device->opens(), opens);
    QCOMPARE(rig.device->closes(), steps.last().open ? opens - 1 : opens);
}

void TestSdlPlayer::failedDeviceStaysSilentForGood()
{
    HandRig rig(builtClick);
    rig.device->refusal = QStringLiteral("no sound card here");
    expectNoDeviceLineOnce(rig.device->refusal);
    rig.player->prepare();
    QVERIFY(!rig.player->waitForDevice(10000));
    QCOMPARE(rig.player->deviceError(), QStringLiteral("no sound card here"));

    // Later clicks and presses neither try again nor wait for a device.
    rig.player->play();
    rig.player->prepare();
    QVERIFY(!rig.player->waitForDevice(10000));
    QVERIFY(rig.clock->advance(AudioClickPlayer::DefaultIdleClose * 2));
    rig.player->play();
    QVERIFY(!rig.player->waitForDevice(10000));
    QCOMPARE(rig.device->opens(), 1);
    QVERIFY(!rig.player->hasDevice());
    QCOMPARE(rig.player->deviceBufferFrames(), 0);
}

// clang-format off
void TestSdlPlayer::stuckDevice_data()
{
    // The driver waits for a stopped sound server, without a time limit, in
    // the open or the close of the device (SDL2's ALSA plugin for PulseAudio
    // does).
    QTest::addColumn<HandDevice::Hold>("hold");
    QTest::addColumn<bool>("pastLimit");  // the open outlasts the player's limit before the end

    QTest::newRow("open stuck when the program ends") << HandDevice::Hold::Open << false;
    QTest::newRow("open stuck past its limit") << HandDevice::Hold::Open << true;
    QTest::newRow("close stuck when the program ends") << HandDevice::Hold::Close << false;
}
// clang-format on

void TestSdlPlayer::stuckDevice()
{
    QFETCH(HandDevice::Hold, hold);
    QFETCH(bool, pastLimit);

    const DecodedClip &clip = builtClick;
    HandRig rig(clip);
    // The driver outlives the player; once it comes back, it must find what
    // it uses in place.
    const std::shared_ptr<HandDevice> device = rig.device;
    rig.clock->threadWait = 50ms;
    device->hold(hold);
    if (hold == HandDevice::Hold::Close)
        QVERIFY(rig.open());
    rig.player->play();
    if (hold == HandDevice::Hold::Open) {
        QVERIFY(device->waitUntilBlocked());
        QVERIFY(!rig.player->hasDevice());
    }
    if (pastLimit) {
        // Given up on: silent for good, and the clicks that waited for it
        // never sound.
        expectNoDeviceLineOnce(QStringLiteral("the audio device did not open within 2 s"));
        QVERIFY(rig.clock->advance(AudioClickPlayer::MaxDeviceOpen));
        QVERIFY(!rig.player->waitForDevice(0));
        QVERIFY2(rig.player->deviceError().contains(QStringLiteral("did not open within 2 s")),
                 qPrintable(rig.player->deviceError()));
        // Not tried again (counted below, once the driver is back).
        rig.player->play();
    }

    // The end returns while the driver is still stuck.
    rig.player.reset();
    QVERIFY(device->isBlocked());

    // The server resumes: a device opened too late is closed again, without
    // a sound; a close completes.
    device->release();
    QTRY_COMPARE_WITH_TIMEOUT(device->closes(), 1, 10000);
    QVERIFY(!device->isOpenNow());
    QCOMPARE(device->opens(), 1);
    if (hold == HandDevice::Hold::Open) {
        QVERIFY(device->pull().empty());
        QVERIFY(device->heard().empty());
    }
}

// clang-format off
void TestSdlPlayer::voiceLeadIn_data()
{
    QTest::addColumn<int>("clipLength");
    QTest::addColumn<int>("bufferLength");
    QTest::addColumn<int>("leadIn");  // samples of silence owed from the first buffer on
    QTest::addColumn<QList<int>>("clicks");  // the buffer each click comes before
    QTest::addColumn<QList<int>>("expected");  // every sample: 0 silent, k + 1 the clip's sample k
    QTest::addColumn<QList<int>>("reported");  // the buffers that say a clip starts in them

    QTest::newRow("no lead-in") << 3 << 4 << 0 << QList<int>{0} << QList<int>{1, 2, 3, 0} << QList<int>{0};
    QTest::newRow("a click at once waits, whole, within the buffer")
        << 6 << 4 << 3 << QList<int>{0} << QList<int>{0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0} << QList<int>{0};
    QTest::newRow("a lead-in longer than a buffer")
        << 3 << 4 << 6 << QList<int>{0} << QList<int>{0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0} << QList<int>{1};
    QTest::newRow("a click after part of the lead-in went out")
        << 3 << 4 << 6 << QList<int>{1} << QList<int>{0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0} << QList<int>{1};
    QTest::newRow("the lead-in spent on silence before the click")
        << 3 << 4 << 3 << QList<int>{2} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0} << QList<int>{2};
}
// clang-format on

void TestSdlPlayer::voiceLeadIn()
{
    QFETCH(int, clipLength);
    QFETCH(int, bufferLength);
    QFETCH(int, leadIn);
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, expected);
    QFETCH(QList<int>, reported);

    // The voice plays the clip where it lies: it must outlive the voice.
    const std::vector<std::int16_t> clip = numberedClip(clipLength);
    ClickVoice voice(clip);
    voice.leadIn(std::size_t(leadIn));

    QList<int> out;
    for (int b = 0; b * bufferLength < expected.size(); ++b) {
        if (clicks.contains(b))
            voice.start();
        std::vector<std::int16_t> buffer(std::size_t(bufferLength), 0x5555);
        const bool started = voice.fill(buffer.data(), buffer.size());
        QVERIFY2(started == reported.contains(b), qPrintable(QStringLiteral("buffer %1").arg(b)));
        out.append(QList<int>(buffer.begin(), buffer.end()));
    }
    QCOMPARE(out, expected);
}

// clang-format off
void TestSdlPlayer::streamTakesEachClickWhole_data()
{
    QTest::addColumn<bool>("pressFirst");  // the stream is open before the clicks
    QTest::addColumn<int>("clicks");  // made one after the other, at once

    QTest::newRow("a press alone") << true << 0;
    QTest::newRow("one click") << true << 1;
    // The server replaces what it was about to play with each new copy: the
    // clicks restart the clip rather than layering copies.
    QTest::newRow("quick clicks") << true << 3;
    QTest::newRow("a click on the sleeping stream") << false << 1;
}
// clang-format on

void TestSdlPlayer::streamTakesEachClickWhole()
{
    QFETCH(bool, pressFirst);
    QFETCH(int, clicks);

    const DecodedClip &clip = builtClick;
    HandRig rig(clip, AudioClickPlayer::DefaultIdleClose, HandRig::StreamFirst);
    if (pressFirst) {
        QVERIFY(rig.open());
        QVERIFY(rig.player->onStream());
    }
    for (int i = 0; i < clicks; ++i)
        rig.player->play();
    QVERIFY(rig.player->waitForDevice(10000));
    QVERIFY(rig.clock->settle());

    QVERIFY(rig.player->onStream());
    QCOMPARE(rig.stream->opens(), 1);
    // The device with its buffers is not even opened.
    QCOMPARE(rig.device->opens(), 0);
    QCOMPARE(rig.player->deviceRate(), clip.rate);
    QCOMPARE(rig.player->deviceBufferFrames(), HandStream::latencyFrames);
    const std::vector<HandStream::Write> written = rig.stream->written();
    QCOMPARE(int(written.size()), clicks);
    for (const HandStream::Write &w : written)
        QVERIFY(w.samples == clip.samples);
    QCOMPARE(rig.player->lastStartQueued().time_since_epoch().count() != 0, clicks > 0);
}

// clang-format off
void TestSdlPlayer::streamIdleClose_data()
{
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("clipMs");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("opens");  // how often the stream was opened in all

    const int idle = int(AudioClickPlayer::DefaultIdleClose.count());
    // A closed stream leaves the server nothing to ask the program for.
    QTest::newRow("closes after a whole idle period, not before")
        << idle << 40 << QList<Step>{press(), passes(idle - 1, true), passes(1, false)} << 1;
    QTest::newRow("a click starts the period again")
        << idle << 40 << QList<Step>{press(), passes(6000, true), click(), passes(idle - 1, true), passes(1, false)}
        << 1;
    QTest::newRow("a click reopens the closed stream")
        << idle << 40
        << QList<Step>{press(), passes(idle, false), click(), passes(idle - 1, true), passes(1, false)} << 2;
    // Closing the stream drops what the server still holds: a clip longer
    // than the idle period keeps it open until it has been played.
    QTest::newRow("a clip still sounding holds it open")
        << 400 << 1000
        << QList<Step>{click(), passes(400, true), passes(400, true), passes(399, true), passes(1, false)} << 1;
}
// clang-format on

void TestSdlPlayer::streamIdleClose()
{
    QFETCH(int, idleMs);
    QFETCH(int, clipMs);
    QFETCH(QList<Step>, steps);
    QFETCH(int, opens);

    HandRig rig(toneOf(std::chrono::milliseconds(clipMs)), std::chrono::milliseconds(idleMs),
                HandRig::StreamFirst);
    int clicks = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        const QByteArray where = QByteArrayLiteral("step ") + QByteArray::number(i);
        switch (step.kind) {
        case Step::Wait:
            QVERIFY2(rig.clock->advance(std::chrono::milliseconds(step.ms)), where);
            break;
        case Step::Click:
        case Step::Press:
            if (step.kind == Step::Click) {
                rig.player->play();
                ++clicks;
            } else {
                rig.player->prepare();
            }
            QVERIFY2(rig.player->waitForDevice(10000), where);
            QVERIFY2(rig.clock->settle(), where);
            break;
        case Step::Sound:
            QFAIL("a stream is not pulled");
        }
        QVERIFY2(rig.player->hasDevice() == step.open, where);
        QVERIFY2(rig.stream->isOpenNow() == step.open, where);
    }
    QCOMPARE(rig.stream->opens(), opens);
    QCOMPARE(rig.stream->closes(), steps.last().open ? opens - 1 : opens);
    QCOMPARE(int(rig.stream->written().size()), clicks);
    QCOMPARE(rig.device->opens(), 0);
}

// clang-format off
void TestSdlPlayer::streamPlayOutAtDestruction_data()
{
    QTest::addColumn<int>("clipMs");
    QTest::addColumn<bool>("click");  // a click was made before the end
    QTest::addColumn<int>("msBefore");  // how long before the end
    QTest::addColumn<bool>("whole");  // the end waits until it has been played

    QTest::newRow("the exit's own click") << 40 << true << 0 << true;
    QTest::newRow("a click half played") << 40 << true << 20 << true;
    QTest::newRow("a click played before the end") << 40 << true << 100 << false;
    QTest::newRow("nothing sounding") << 40 << false << 0 << false;
    QTest::newRow("a song") << 2000 << true << 0 << false;
}
// clang-format on

void TestSdlPlayer::streamPlayOutAtDestruction()
{
    QFETCH(int, clipMs);
    QFETCH(bool, click);
    QFETCH(int, msBefore);
    QFETCH(bool, whole);

    const auto clipLength = std::chrono::milliseconds(clipMs);
    HandRig rig(toneOf(clipLength), AudioClickPlayer::DefaultIdleClose, HandRig::StreamFirst);
    QVERIFY(rig.open());
    if (click)
        rig.player->play();
    QVERIFY(rig.clock->advance(std::chrono::milliseconds(msBefore)));
    const auto endStarts = rig.clock->now();
    rig.player.reset();
    const auto waited = rig.clock->now() - endStarts;
    const auto waitedMs = std::chrono::duration<double, std::milli>(waited).count();

    QVERIFY(!rig.stream->isOpenNow());
    QCOMPARE(rig.stream->closes(), 1);
    // What the server plays ahead of the clip still has to be heard.
    const auto ahead = std::chrono::microseconds(std::int64_t(HandStream::latencyFrames) * 1000000 / 44100);
    QVERIFY2(waited <= AudioClickPlayer::MaxPlayOutAtExit + ahead, qPrintable(QString::number(waitedMs)));
    if (whole) {
        // Closed only once the clip and what is played ahead of it are out.
        QCOMPARE(rig.stream->written().size(), std::size_t(1));
        const auto heardUntil = rig.stream->written().front().at + clipLength + ahead;
        QVERIFY2(rig.stream->lastClosed() >= heardUntil, qPrintable(QString::number(waitedMs)));
        return;
    }
    if (click && clipLength > AudioClickPlayer::MaxPlayOutAtExit) {
        QVERIFY2(waited >= AudioClickPlayer::MaxPlayOutAtExit, qPrintable(QString::number(waitedMs)));
        return;
    }
    QCOMPARE(waited.count(), 0);
}

// clang-format off
void TestSdlPlayer::deviceWhenNoStream_data()
{
    QTest::addColumn<QString>("streamRefusal");  // empty: the server answers
    QTest::addColumn<QString>("deviceRefusal");
    QTest::addColumn<bool>("onStream");
    QTest::addColumn<bool>("opened");

    QTest::newRow("a server answers") << QString() << QString() << true << true;
    QTest::newRow("a server answers, no device at all") << QString() << QStringLiteral("no sound card") << true
                                                        << true;
    QTest::newRow("no server: the device") << QStringLiteral("Connection refused") << QString() << false << true;
    QTest::newRow("neither") << QStringLiteral("Connection refused") << QStringLiteral("no sound card") << false
                             << false;
}
// clang-format on

void TestSdlPlayer::deviceWhenNoStream()
{
    QFETCH(QString, streamRefusal);
    QFETCH(QString, deviceRefusal);
    QFETCH(bool, onStream);
    QFETCH(bool, opened);

    const DecodedClip &clip = builtClick;
    HandRig rig(clip, AudioClickPlayer::DefaultIdleClose, HandRig::StreamFirst);
    rig.stream->refuse(streamRefusal);
    rig.device->refusal = deviceRefusal;
    if (!opened)
        expectNoDeviceLineOnce(QStringLiteral("sound server: %1; %2").arg(streamRefusal, deviceRefusal));
    else
        QTest::failOnWarning(noDeviceLine(QString()));
    rig.player->play();
    QCOMPARE(rig.player->waitForDevice(10000), opened);
    QVERIFY(rig.clock->settle());
    QCOMPARE(rig.player->onStream(), onStream);
    QCOMPARE(rig.stream->opens(), 1);
    // The device is tried only when the stream would not open.
    QCOMPARE(rig.device->opens(), onStream ? 0 : 1);

    if (!opened) {
        // Both reasons, for whoever looks into why it is silent.
        const QString error = rig.player->deviceError();
        QVERIFY2(error.contains(streamRefusal) && error.contains(deviceRefusal), qPrintable(error));
        rig.player->play();
        QCOMPARE(rig.stream->opens(), 1);
        return;
    }
    QVERIFY(rig.player->deviceError().isEmpty());
    if (onStream) {
        QCOMPARE(rig.stream->written().size(), std::size_t(1));
        QVERIFY(rig.stream->written().front().samples == clip.samples);
    } else {
        // The click that opened it sounds whole on the device.
        QVERIFY(isClipThenSilence(rig.pullClip(clip), clip));
        QVERIFY(rig.stream->written().empty());
    }
}

void TestSdlPlayer::lostStreamReopens()
{
    // The sound server goes away while the stream is open (it was restarted,
    // or the session's sound moved): the next click opens a device again,
    // here the one with buffers, and is not lost.
    const DecodedClip &clip = builtClick;
    HandRig rig(clip, AudioClickPlayer::DefaultIdleClose, HandRig::StreamFirst);
    QVERIFY(rig.open());
    QVERIFY(rig.player->onStream());
    rig.stream->vanish(QStringLiteral("Connection terminated"));

    rig.player->play();
    QTRY_VERIFY_WITH_TIMEOUT(rig.device->isOpenNow(), 10000);
    QVERIFY(rig.player->waitForDevice(10000));
    QVERIFY(rig.clock->settle());
    QVERIFY(!rig.player->onStream());
    QCOMPARE(rig.stream->closes(), 1);
    QCOMPARE(rig.stream->opens(), 2);
    QCOMPARE(rig.device->opens(), 1);
    QVERIFY(isClipThenSilence(rig.pullClip(clip), clip));
}

void TestSdlPlayer::deviceSleepsUntilNeeded()
{
    // A trainer that was started and not yet clicked holds no device.
    const int before = threadCount();
    AudioClickPlayer player(builtClick);
    QVERIFY(!player.waitForDevice(300));
    QVERIFY(!player.hasDevice());
    QCOMPARE(player.deviceBufferFrames(), 0);
    QCOMPARE(threadCount(), before + 1); // the player's own, waiting
}

void TestSdlPlayer::noDeviceStaysSilent()
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    AudioClickPlayer player(builtClick);
    // SDL's own words for it.
    expectNoDeviceLineOnce(QString());
    player.prepare();
    QVERIFY(!player.waitForDevice(10000));
    QVERIFY(!player.hasDevice());
    QVERIFY(!player.deviceError().isEmpty());
    // Nothing to play on, and nothing breaks.
    player.play();
    player.play();
    QCOMPARE(player.deviceBufferFrames(), 0);
}

void TestSdlPlayer::diskDevicePlaysTheClipAndCloses()
{
    // The player as the program makes it, on SDL's disk driver: opened by a
    // press, one click, closed when idle.
    const QString output = tmp.filePath(QStringLiteral("disk.raw"));
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
    const int before = threadCount();
    // Long enough that the device stays open through the checks below on the
    // busiest machine; it closes only once the click has sounded anyway.
    auto player = std::make_unique<AudioClickPlayer>(builtClick, AudioClickPlayer::programDevices(),
                                                     AudioClickPlayer::DefaultBufferFrames, 2s);
    player->prepare();
    QVERIFY2(player->waitForDevice(10000), qPrintable(player->deviceError()));
    QVERIFY2(player->deviceBufferFrames() >= 256 && player->deviceBufferFrames() <= 512,
             qPrintable(QString::number(player->deviceBufferFrames())));
    // The clip's own format, so that nothing converts it on the way.
    QCOMPARE(player->deviceRate(), player->clip().rate);
    QVERIFY(threadCount() > before + 1);
    const DecodedClip clip = player->clip();

    player->play();
    // The device's thread goes with the device.
    QTRY_VERIFY_WITH_TIMEOUT(!player->hasDevice(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), before + 1, 10000);
    // Ended, the player has closed the driver's file.
    player.reset();

    const std::vector<std::int16_t> out = readSamples(output);
    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), 1);
    QVERIFY(isWholeClip(out, bursts.first(), clip));
}

QTEST_MAIN(TestSdlPlayer)
#include "tst_sdlplayer.moc"
