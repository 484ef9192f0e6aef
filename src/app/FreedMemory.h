// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Hands the heap's freed memory back to the system where the C library
// keeps it otherwise (FreedMemoryPosix.cpp, FreedMemoryWindows.cpp).
#pragma once

void returnFreedMemory();
