// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ClickSound.h"

#include "ClickPlayer.h"

namespace {

ClickPlayer *player = nullptr;
std::function<bool()> soundSwitch;

} // namespace

namespace clicksound {

void setPlayer(ClickPlayer *p)
{
    player = p;
}

void setSwitch(std::function<bool()> isOn)
{
    soundSwitch = std::move(isOn);
}

bool isOn()
{
    return soundSwitch && soundSwitch();
}

} // namespace clicksound

void ClickSound()
{
    if (clicksound::isOn())
        PlayClick();
}

void PlayClick()
{
    if (player)
        player->play();
}

void PrepareClick()
{
    if (player && clicksound::isOn())
        player->prepare();
}
