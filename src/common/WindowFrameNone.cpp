// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Where no X11 is built in: Windows draws the frame itself and Qt knows it
// before the window is shown.
#include "WindowFrame.h"

namespace formlook {

std::optional<QMargins> askFrameExtents(QWidget *, std::chrono::milliseconds)
{
    return std::nullopt;
}

} // namespace formlook
