// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The main window as its form in the source tree the benchmark was built
// from lays it out, read as the end-to-end tests read it, so that the
// benchmarks find the window and click its keys where they are today.

#include <string>

namespace bench {

struct MainForm
{
    int width = 0; // the window's designed size
    int height = 0;
    int eraseX = 0; // the middle of the "<" key, which always sounds
    int eraseY = 0;
};

// False with the reason when the form cannot be read or placed.
bool readMainForm(MainForm *form, std::string *error);

} // namespace bench
