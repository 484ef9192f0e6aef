// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The click sound as the three windows use it: the player and the switch
// brought together, so that no window needs another to make its click.
//
// The main window owns the player (its MediaPlayer1) and the settings
// window owns the switch ("Звук"); each hands its part in when it is made
// and takes it back when it goes. Every click reads the switch at that very
// moment: there is no copy of the setting.
#pragma once

#include <functional>

class ClickPlayer;

namespace clicksound {

void setPlayer(ClickPlayer *player);
void setSwitch(std::function<bool()> isOn);
// Whether a click would sound now; false while no switch is there.
bool isOn();

} // namespace clicksound

// The click every window makes while "Звук" is checked.
void ClickSound();
// The tick itself, whatever the switch says: the switch's own last click.
void PlayClick();
// A button is being pressed: the player wakes its device while "Звук" is
// checked, the one case where the click that follows the release sounds
// (the switch's own last click included, pressed while still checked).
void PrepareClick();
