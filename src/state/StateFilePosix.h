// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The system calls StateFile makes on a POSIX system that can fail on a
// healthy one (full disk, I/O error, a user without an entry in the
// password database); tests replace them to fail at each step. Kept out of
// StateFile.h, which names no system's types.
#pragma once

#include <pwd.h>
#include <sys/types.h>

namespace statefile {

struct Syscalls
{
    ssize_t (*write)(int fd, const void *buffer, size_t count);
    int (*fsync)(int fd);
    // renameat2's flags: 0 or RENAME_NOREPLACE.
    int (*rename)(const char *from, const char *to, unsigned int flags);
    ssize_t (*read)(int fd, void *buffer, size_t count);
    int (*getpwuid_r)(uid_t uid, struct passwd *entry, char *buffer, size_t size, struct passwd **found);
    int (*flock)(int fd, int operation);
};
Syscalls &syscalls();

} // namespace statefile
