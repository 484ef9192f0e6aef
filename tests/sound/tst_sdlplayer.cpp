// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real player: the shipped clip, the files it refuses, and what reaches
// the audio device. SDL's disk driver stands in for the sound card and
// writes, in real time, every sample the device plays into a file.

#include "ClipFiles.h"
#include "SdlClickPlayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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
    std::size_t end = 0;  // one past the last sound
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

std::vector<std::int16_t> readOutput(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<std::int16_t> out(std::size_t(bytes.size()) / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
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
    void longFilesAreCut_data();
    void longFilesAreCut();
    void onePlayWritesOneClip();
    void spacedPlaysGiveOneBurstEach();
    void quickPlaysRestart();
    void clipPlaysOutAtDestruction();
    void longClipIsCutAtDestruction();
    void noDeviceStaysSilent();
    void deviceSleepsUntilNeeded();
    void idleDeviceClosesAndAClickReopensIt();
    void clicksKeepTheDeviceOpen();
    void pressOnAButtonWakesTheDevice();
    void pressWakesTheDeviceOnlyWhenSoundIsOn();

private:
    std::unique_ptr<SdlClickPlayer> openOnDisk(const QString &output, const QString &clip = builtClip());
    // Writes the bytes as click.mp3 in a folder of the test's own.
    QString placeFile(const QString &name, const QByteArray &bytes);

    QTemporaryDir tmp;
};

void TestSdlPlayer::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY2(QFile::exists(builtClip()), qPrintable(builtClip()));
}

void TestSdlPlayer::init()
{
    qputenv("SDL_AUDIODRIVER", "disk");
}

std::unique_ptr<SdlClickPlayer> TestSdlPlayer::openOnDisk(const QString &output, const QString &clip)
{
    // SDL reads these when the device opens, after the player's creation.
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
    auto player = std::make_unique<SdlClickPlayer>(clip);
    player->prepare();
    if (!player->waitForDevice(10000))
        qWarning("no device: %s", qPrintable(player->deviceError()));
    return player;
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
    const DecodedClip clip = decodeClip(builtClip());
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

void TestSdlPlayer::refusedFiles_data()
{
    QTest::addColumn<ClipKind>("kind");
    QTest::addColumn<QByteArray>("content");  // what click.mp3 holds

    const QByteArray real = readBuiltClip();
    QVERIFY(!real.isEmpty());
    const QByteArray noise = randomBytes(8192, 20240501);

    QTest::newRow("missing") << ClipKind::Missing << QByteArray();
    QTest::newRow("directory") << ClipKind::Directory << QByteArray();
    QTest::newRow("empty") << ClipKind::File << QByteArray();
    QTest::newRow("text") << ClipKind::File << QByteArray("This is not a sound.\nReally.\n");
    QTest::newRow("random bytes") << ClipKind::File << noise;
    QTest::newRow("first frame only") << ClipKind::File << real.left(real.size() / 4);
    QTest::newRow("cut in half") << ClipKind::File << real.left(real.size() / 2);
    QTest::newRow("last frame cut") << ClipKind::File << real.left(real.size() - 100);
    QTest::newRow("WAV header") << ClipKind::File << QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16) + noise;
}

void TestSdlPlayer::refusedFiles()
{
    QFETCH(ClipKind, kind);
    QFETCH(QByteArray, content);

    const QString dir = tmp.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/click.mp3");
    QVERIFY(placeClip(path, kind, content));

    QString message;
    try {
        SdlClickPlayer player(path);
        QFAIL("the file was accepted");
    } catch (const std::runtime_error &e) {
        message = QString::fromUtf8(e.what());
    }
    if (kind != ClipKind::File) {
        QCOMPARE(message, QStringLiteral("File not found"));
    } else {
        // The decoder's reason, after the file it is about.
        QVERIFY2(message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
                 qPrintable(message));
        QVERIFY2(message.size() > path.size() + 10, qPrintable(message));
    }
}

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

void TestSdlPlayer::longFilesAreCut()
{
    QFETCH(double, seconds);
    QFETCH(double, keepSeconds);
    QFETCH(bool, refused);

    const LongClip file = longClip(seconds, keepSeconds);
    QVERIFY(!file.bytes.isEmpty());
    const QString path = placeFile(QStringLiteral("long %1").arg(QString::fromLatin1(QTest::currentDataTag())),
                                   file.bytes);
    QVERIFY(!path.isEmpty());
    const DecodedClip click = decodeClip(builtClip());

    DecodedClip clip;
    try {
        clip = decodeClip(path);
        QVERIFY2(!refused, "the file was accepted");
    } catch (const std::runtime_error &e) {
        const QString message = QString::fromUtf8(e.what());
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
    QVERIFY(std::equal(click.samples.begin(), click.samples.begin() + std::ptrdiff_t(n),
                       clip.samples.begin()));
}

void TestSdlPlayer::onePlayWritesOneClip()
{
    const QString output = tmp.filePath(QStringLiteral("one.raw"));
    auto player = openOnDisk(output);
    QVERIFY(player->hasDevice());
    QVERIFY2(player->deviceBufferFrames() >= 256 && player->deviceBufferFrames() <= 512,
             qPrintable(QString::number(player->deviceBufferFrames())));
    const DecodedClip clip = player->clip();

    QThread::msleep(100);
    QCOMPARE(readOutput(output).size() > 0, true);
    QVERIFY(burstsIn(readOutput(output), 1).isEmpty());
    player->play();
    QThread::msleep(300);
    player.reset();

    const std::vector<std::int16_t> out = readOutput(output);
    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), 1);
    QVERIFY(isWholeClip(out, bursts.first(), clip));
}

void TestSdlPlayer::spacedPlaysGiveOneBurstEach()
{
    const QString output = tmp.filePath(QStringLiteral("spaced.raw"));
    auto player = openOnDisk(output);
    QVERIFY(player->hasDevice());
    const DecodedClip clip = player->clip();

    constexpr int plays = 4;
    for (int i = 0; i < plays; ++i) {
        player->play();
        QThread::msleep(150);
    }
    QThread::msleep(100);
    player.reset();

    const std::vector<std::int16_t> out = readOutput(output);
    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), plays);
    for (const Burst &b : bursts)
        QVERIFY(isWholeClip(out, b, clip));
    // About 150 ms apart, as played.
    for (int i = 1; i < bursts.size(); ++i) {
        const double ms = double(bursts[i].start - bursts[i - 1].start) * 1000 / clip.rate / clip.channels;
        QVERIFY2(ms > 100 && ms < 250, qPrintable(QString::number(ms)));
    }
}

void TestSdlPlayer::quickPlaysRestart()
{
    const QString output = tmp.filePath(QStringLiteral("quick.raw"));
    auto player = openOnDisk(output);
    QVERIFY(player->hasDevice());
    const DecodedClip clip = player->clip();
    const std::size_t n = soundingLength(clip);

    // Eight clicks 6 ms apart, each well inside the 40 ms clip.
    for (int i = 0; i < 8; ++i) {
        player->play();
        QThread::msleep(6);
    }
    QThread::msleep(300);
    player.reset();

    const std::vector<std::int16_t> out = readOutput(output);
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
        QVERIFY2(out[i] == clip.samples[0] && out[i + 1] == clip.samples[1]
                     && out[i + 2] == clip.samples[2],
                 qPrintable(QStringLiteral("sample %1 is neither the clip's next nor its first")
                                .arg(i - b.start)));
        k = 1;
    }
    QVERIFY(k >= n);
    // The clicks span 42 ms, several device buffers: at least one restart
    // was heard, and far fewer samples than eight clips.
    QVERIFY2(b.end - b.start > n, qPrintable(QString::number(b.end - b.start)));
    QVERIFY(b.end - b.start < 3 * n);
    QVERIFY(std::equal(clip.samples.begin(), clip.samples.begin() + std::ptrdiff_t(n),
                       out.begin() + std::ptrdiff_t(b.end - n)));
}

void TestSdlPlayer::clipPlaysOutAtDestruction()
{
    // The exit button ticks and the program ends at once: the tick is
    // heard whole all the same.
    const QString output = tmp.filePath(QStringLiteral("exit.raw"));
    auto player = openOnDisk(output);
    QVERIFY(player->hasDevice());
    const DecodedClip clip = player->clip();
    QThread::msleep(50);
    player->play();
    player.reset();

    const std::vector<std::int16_t> out = readOutput(output);
    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), 1);
    QVERIFY(isWholeClip(out, bursts.first(), clip));
}

void TestSdlPlayer::longClipIsCutAtDestruction()
{
    // A song in the click's place, sounding when the program ends: the end
    // does not wait for it to run out.
    const QString path = placeFile(QStringLiteral("song"), longClip(30).bytes);
    QVERIFY(!path.isEmpty());
    const QString output = tmp.filePath(QStringLiteral("song.raw"));
    auto player = openOnDisk(output, path);
    QVERIFY(player->hasDevice());
    const DecodedClip clip = player->clip();
    QCOMPARE(qint64(clip.frames()), qint64(clip.rate) * MaxClipSeconds);
    QThread::msleep(50);
    player->play();
    QThread::msleep(50);
    player.reset();

    // The device plays in real time: what reached it is how long it stayed
    // open after the play, a small part of the two seconds.
    const std::vector<std::int16_t> out = readOutput(output);
    const auto first = std::find_if(out.begin(), out.end(), [](std::int16_t v) { return v != 0; });
    QVERIFY(first != out.end());
    const auto last = std::find_if(out.rbegin(), out.rend(), [](std::int16_t v) { return v != 0; });
    const std::size_t heard = std::size_t(last.base() - first);
    QVERIFY2(heard < clip.samples.size() / 4,
             qPrintable(QStringLiteral("%1 ms of the clip played")
                            .arg(double(heard) * 1000 / clip.rate / clip.channels)));
}

void TestSdlPlayer::noDeviceStaysSilent()
{
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    SdlClickPlayer player(builtClip());
    player.prepare();
    QVERIFY(!player.waitForDevice(10000));
    QVERIFY(!player.hasDevice());
    QVERIFY(!player.deviceError().isEmpty());
    // Nothing to play on, and nothing breaks.
    player.play();
    player.play();
    QCOMPARE(player.deviceBufferFrames(), 0);
}

void TestSdlPlayer::deviceSleepsUntilNeeded()
{
    // A trainer that was started and not yet clicked holds no device.
    const int before = threadCount();
    SdlClickPlayer player(builtClip());
    QVERIFY(!player.waitForDevice(300));
    QVERIFY(!player.hasDevice());
    QCOMPARE(player.deviceBufferFrames(), 0);
    QCOMPARE(threadCount(), before + 1);  // the player's own, waiting
}

void TestSdlPlayer::idleDeviceClosesAndAClickReopensIt()
{
    const QString output = tmp.filePath(QStringLiteral("idle.raw"));
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
    const int before = threadCount();
    SdlClickPlayer player(builtClip(), SdlClickPlayer::DefaultBufferFrames, std::chrono::milliseconds(300));
    player.prepare();
    QVERIFY(player.waitForDevice(10000));
    QVERIFY(threadCount() > before + 1);

    // Closed after the idle period, and the device's thread is gone with it:
    // nothing wakes the program while it waits for the user.
    QTRY_VERIFY_WITH_TIMEOUT(!player.hasDevice(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), before + 1, 5000);

    // A click on the sleeping device is not lost: it opens the device again
    // (the disk driver starts its file anew) and sounds whole.
    player.play();
    QVERIFY(player.waitForDevice(10000));
    QThread::msleep(200);
    const std::vector<std::int16_t> out = readOutput(output);
    const QList<Burst> bursts = burstsIn(out, 1000);
    QCOMPARE(bursts.size(), 1);
    QVERIFY(isWholeClip(out, bursts.first(), player.clip()));
}

void TestSdlPlayer::clicksKeepTheDeviceOpen()
{
    const QString output = tmp.filePath(QStringLiteral("busy.raw"));
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
    SdlClickPlayer player(builtClip(), SdlClickPlayer::DefaultBufferFrames, std::chrono::milliseconds(400));
    player.prepare();
    QVERIFY(player.waitForDevice(10000));
    // Clicks 150 ms apart for three idle periods: the device never closes
    // under them, so none of them waits for it.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1200) {
        player.play();
        QVERIFY(player.hasDevice());
        QThread::msleep(150);
    }
    QVERIFY(player.hasDevice());
    QTRY_VERIFY_WITH_TIMEOUT(!player.hasDevice(), 5000);
}

void TestSdlPlayer::pressOnAButtonWakesTheDevice()
{
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(tmp.filePath(QStringLiteral("press.raw"))));
    SdlClickPlayer player(builtClip());
    QWidget window;
    auto *label = new QLabel(QStringLiteral("7"), &window);
    auto *button = new QPushButton(QStringLiteral("7"), &window);
    button->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A press on anything but a button is no sign of a click.
    QTest::mousePress(label, Qt::LeftButton);
    QTest::mouseRelease(label, Qt::LeftButton);
    QVERIFY(!player.waitForDevice(300));
    QVERIFY(!player.hasDevice());

    // The press, before the release that clicks, starts the device.
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(player.waitForDevice(10000));
    QTest::mouseRelease(button, Qt::LeftButton);
}

void TestSdlPlayer::pressWakesTheDeviceOnlyWhenSoundIsOn()
{
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(tmp.filePath(QStringLiteral("switch.raw"))));
    SdlClickPlayer player(builtClip());
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("7"), &window);
    auto *sound = new QCheckBox(QStringLiteral("Звук"), &window);
    sound->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    player.setMaySound([sound] { return sound->isChecked(); });
    const QPoint onBox(8, sound->height() / 2);

    // Switched off, no click sounds: presses by mouse and by keyboard leave
    // the device asleep, and so does the press that switches sound on, which
    // is silent.
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
    }
    QTest::mouseClick(sound, Qt::LeftButton, {}, onBox);
    QVERIFY(sound->isChecked());
    QVERIFY(!player.waitForDevice(300));
    QVERIFY(!player.hasDevice());

    // Switching it off again is the switch's last click: that press, while the
    // box is still ticked, wakes the device.
    QTest::mousePress(sound, Qt::LeftButton, {}, onBox);
    QVERIFY(player.waitForDevice(10000));
    QTest::mouseRelease(sound, Qt::LeftButton, {}, onBox);
    QVERIFY(!sound->isChecked());
}

QTEST_MAIN(TestSdlPlayer)
#include "tst_sdlplayer.moc"
