// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ClickSound.h"

#include "SoundLog.h"

#include <QCoreApplication>
#include <QDir>

Q_LOGGING_CATEGORY(lcSound, "tsifrolov.sound", QtInfoMsg)

ClickSound::ClickSound(std::unique_ptr<ClickPlayer> player)
    : player_(std::move(player))
{
}

ClickSound::~ClickSound() = default;

void ClickSound::click()
{
    qCDebug(lcSound, "click, sound %s", on_ ? "on" : "off");
    if (on_)
        play();
}

void ClickSound::play()
{
    if (player_)
        player_->play();
}

void ClickSound::prepare()
{
    if (player_ && on_)
        player_->prepare();
}

QString ClickSound::clipPath()
{
    // The folder of the resolved executable: on Linux Qt takes it from
    // /proc/self/exe, which the kernel has already resolved, so a start
    // through the installed bin/tsifrolov link finds the Sound folder that
    // sits beside the real program, not one beside the link.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Sound/click.mp3"));
}
