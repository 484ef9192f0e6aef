// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Without a screen (no DISPLAY, an X server that does not answer, a platform
// plugin that cannot start), Qt aborts the program with a paragraph that
// blames its installation. Watched from just before the QApplication is made
// until just after, that failure ends the program instead with one line on
// stderr that says what is missing, and status 1.
#pragma once

namespace displaycheck {

// Before the QApplication is made. The window system's warnings are held
// back until it is known whether the platform started.
void watchPlatformStart();
// Once it is made: the held warnings go out as usual.
void platformStarted();

} // namespace displaycheck
