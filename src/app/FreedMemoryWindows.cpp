// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FreedMemory.h"

#include <malloc.h>

void returnFreedMemory()
{
    // The C run-time's heap gives its free blocks back to the process heap.
    _heapmin();
}
