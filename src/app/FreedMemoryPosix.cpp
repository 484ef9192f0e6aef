// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FreedMemory.h"

#include <malloc.h>

void returnFreedMemory()
{
    ::malloc_trim(0);
}
