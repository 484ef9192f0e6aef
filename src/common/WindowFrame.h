// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The frame the window manager is going to draw around a top-level window,
// asked of it before the window is first shown, so that the window is sized
// and placed with its frame from its very first picture on the screen,
// instead of once more when the frame shows up.
#pragma once

#include <QMargins>

#include <chrono>
#include <optional>

class QWidget;

namespace formlook {

// In the window's own (device-independent) pixels. Empty where the platform
// cannot say (not X11, a window manager without _NET_REQUEST_FRAME_EXTENTS)
// or the window manager gives no answer within `wait`.
std::optional<QMargins> askFrameExtents(QWidget *window, std::chrono::milliseconds wait);

} // namespace formlook
