// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The press that comes before a click: the watcher the program installs on
// the application, wired as the program wires it (to the click's prepare), wakes
// the real player on a device driven by hand, and only for a click that will
// sound.

#include "AudioClickPlayer.h"
#include "ClickSound.h"
#include "ClipFiles.h"
#include "HandAudio.h"
#include "PressWatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The player on a hand-driven device and clock, as the click's player.
struct WatchedPlayer
{
    const std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
    const std::shared_ptr<HandDevice> device = std::make_shared<HandDevice>();
    ClickSound click{std::make_unique<AudioClickPlayer>(decodeClip(builtClip()).value(),
                                                        AudioClickPlayer::Devices{nullptr, device, clock})};
    AudioClickPlayer &player = static_cast<AudioClickPlayer &>(*click.player());
    PressWatcher watcher{nullptr, [this] { click.prepare(); }};
};

} // namespace

class TestPressWatcher : public QObject
{
    Q_OBJECT

private slots:
    void pressOnAButtonWakesTheDevice();
    void pressWakesTheDeviceOnlyWhenSoundIsOn();
};

void TestPressWatcher::pressOnAButtonWakesTheDevice()
{
    WatchedPlayer rig;
    AudioClickPlayer &player = rig.player;
    rig.click.setOn(true);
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
    QCOMPARE(rig.device->opens(), 1);
}

void TestPressWatcher::pressWakesTheDeviceOnlyWhenSoundIsOn()
{
    WatchedPlayer rig;
    AudioClickPlayer &player = rig.player;
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("7"), &window);
    auto *sound = new QCheckBox(QStringLiteral("Звук"), &window);
    sound->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As the settings dialog's "Звук" box switches the click.
    connect(sound, &QCheckBox::toggled, sound, [&rig](bool on) { rig.click.setOn(on); });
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
    QCOMPARE(rig.device->opens(), 1);
}

QTEST_MAIN(TestPressWatcher)
#include "tst_presswatcher.moc"
