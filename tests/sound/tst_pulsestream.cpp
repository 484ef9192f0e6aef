// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The PulseAudio stream the program plays its click on: when it steps aside
// for SDL, what it does without a server, and the real thing against a
// private server in user mode with one null sink, whose monitor is recorded
// (skipped where pulseaudio is not installed).

#include "AudioClickPlayer.h"
#include "ClipFiles.h"
#include "PulseServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool mapsLibrary(const char *name)
{
    QFile f(QStringLiteral("/proc/self/maps"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(name);
}

// The clips in the recording: each burst of sound must be the clip, whole and
// sample for sample, with only silence between them; -1 when one is not.
int wholeClipsIn(const std::vector<std::int16_t> &out, const DecodedClip &clip)
{
    const auto sounding = [](std::int16_t v) { return v != 0; };
    const auto lead = std::find_if(clip.samples.begin(), clip.samples.end(), sounding) - clip.samples.begin();
    auto tail = clip.samples.size();
    while (tail > 0 && clip.samples[tail - 1] == 0)
        --tail;
    int clips = 0;
    auto from = out.begin();
    for (;;) {
        const auto first = std::find_if(from, out.end(), sounding);
        if (first == out.end())
            return clips;
        const std::ptrdiff_t at = (first - out.begin()) - lead;
        if (at < 0 || std::size_t(at) + tail > out.size()
            || !std::equal(clip.samples.begin(), clip.samples.begin() + std::ptrdiff_t(tail),
                           out.begin() + at))
            return -1;
        ++clips;
        from = out.begin() + at + std::ptrdiff_t(tail);
    }
}

} // namespace

class TestPulseStream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepsAsideWhenSdlIsNamed();
    void noServerNoStream();
    void playsThroughAPrivateServer();
};

void TestPulseStream::init()
{
    qunsetenv("SDL_AUDIODRIVER");
}

void TestPulseStream::cleanup()
{
    qunsetenv("PULSE_SERVER");
    qunsetenv("PULSE_CLIENTCONFIG");
}

void TestPulseStream::stepsAsideWhenSdlIsNamed()
{
    // The tests' dummy and disk drivers, or a user's choice: SDL plays, and
    // libpulse is not even loaded for the question.
    qputenv("SDL_AUDIODRIVER", "dummy");
    const auto stream = pulseAudioStream();
    const Result<AudioOutput::Format> opened = stream->open({44100, 1, 384});
    QVERIFY(!opened.ok());
    QVERIFY2(opened.reason().contains(QStringLiteral("SDL_AUDIODRIVER")), qPrintable(opened.reason()));
    QVERIFY(!mapsLibrary("libpulse.so"));
}

void TestPulseStream::noServerNoStream()
{
    // Nobody listens at the socket, and no server is started for the click:
    // the stream says why, at once, and leaves no thread behind.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("PULSE_SERVER",
            QFile::encodeName(QStringLiteral("unix:") + dir.filePath(QStringLiteral("none"))));
    const int before = threadCount();
    const auto stream = pulseAudioStream();
    const Result<AudioOutput::Format> opened = stream->open({44100, 1, 384});
    QVERIFY(!opened.ok());
    QVERIFY(!opened.reason().isEmpty());
    QCOMPARE(threadCount(), before);
}

void TestPulseStream::playsThroughAPrivateServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("pulseaudio and parec are not installed (Debian packages pulseaudio, pulseaudio-utils)");
    const DecodedClip clip = decodeClip(builtClip()).value();
    PrivateServer server(clip.rate, clip.channels);
    QVERIFY2(server.waitUntilUp(), server.output().constData());
    server.enter();
    QVERIFY(server.record());

    // The player as the program makes it, with a short idle period.
    const int before = threadCount();
    auto player = std::make_unique<AudioClickPlayer>(decodeClip(builtClip()).value(),
                                                     AudioClickPlayer::programDevices(),
                                                     AudioClickPlayer::DefaultBufferFrames, 1s);
    player->prepare();
    QVERIFY2(player->waitForDevice(10000), qPrintable(player->deviceError()));
    QVERIFY(player->onStream());
    QVERIFY(mapsLibrary("libpulse.so"));
    // No SDL: the stream needs none of it.
    QVERIFY(!mapsLibrary("libSDL2"));
    QVERIFY(server.streams().contains("\t"));
    // The null sink mixes far ahead while nothing asks it for less, and what
    // its monitor holds back is thrown away when a stream starts: the
    // recording is taken for live once half a second more of it came in.
    const std::size_t live = server.recorded().size() + std::size_t(clip.rate * clip.channels / 2);
    QTRY_VERIFY_WITH_TIMEOUT(server.recorded().size() >= live, 20000);

    // Each click whole and sample for sample, nothing cut from its start,
    // nothing but silence around it: the first one on the new stream, and
    // one after the stream ran dry again.
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(wholeClipsIn(server.recorded(), clip), 1, 10000);
    const std::size_t afterFirst = server.recorded().size() + std::size_t(clip.rate * clip.channels / 5);
    QTRY_VERIFY_WITH_TIMEOUT(server.recorded().size() >= afterFirst, 10000);
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(wholeClipsIn(server.recorded(), clip), 2, 10000);

    // Idle, the stream goes and its main loop's thread with it: nothing of
    // the sound wakes the program any more.
    QTRY_VERIFY_WITH_TIMEOUT(!player->hasDevice(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), before + 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(server.streams().isEmpty(), 10000);
    player.reset();
}

QTEST_GUILESS_MAIN(TestPulseStream)
#include "tst_pulsestream.moc"
