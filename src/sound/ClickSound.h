// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The click as every window makes it: the player, and the switch that the
// settings dialog's "Звук" sets. Made once with the windows and handed to
// each of them, as the state store is.
#pragma once

#include "ClickPlayer.h"

#include <QString>

#include <memory>

class ClickSound
{
public:
    // Without a player every click is silent.
    explicit ClickSound(std::unique_ptr<ClickPlayer> player = nullptr);
    ~ClickSound();
    ClickSound(const ClickSound &) = delete;
    ClickSound &operator=(const ClickSound &) = delete;

    // Off until the settings dialog says otherwise.
    void setOn(bool on) { on_ = on; }
    bool isOn() const { return on_; }

    // The tick of a click, while switched on.
    void click();
    // The tick whatever the switch says: the switch's own last click.
    void play();
    // A button is being pressed: the player wakes its device while switched
    // on, the one case where the click that follows the release sounds (the
    // switch's own last click included, pressed while still on).
    void prepare();

    ClickPlayer *player() const { return player_.get(); }

    // The clip's path beside the executable.
    static QString clipPath();

private:
    std::unique_ptr<ClickPlayer> player_;
    bool on_ = false;
};
