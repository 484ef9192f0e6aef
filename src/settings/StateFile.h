// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The state file on disk: where it lives, reading it with a size limit, and
// writing it so that the old content survives any failure.
//
// Paths are the system's own bytes, not QStrings: a folder whose name is not
// valid UTF-8 must be used exactly as it is, and Qt would replace such bytes
// when decoding them. QStrings of paths exist only for log lines and the
// user's eyes.
//
// Two kinds of folder:
// - Private (the user's configuration folder): a link at the file's name is
//   followed, as for any dotfile. A regular target is replaced atomically; a
//   character device or FIFO (a link to /dev/null to discard the settings)
//   is written through; anything else is left alone and the write fails.
// - Shared (the temporary folder, when the configuration folder is unknown):
//   a link or another user's file at the name is never read or written
//   through; a link is replaced, the rest refused.
//
// An atomic replace writes a temporary file beside the target, syncs it and
// renames it over the target; any failure removes the temporary file and
// leaves the target byte for byte. The temporary file is locked while it is
// written, so a later write can tell the leftovers of a killed writer from a
// writer still at work, and removes only the former.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace statefile {

// The state is about a kilobyte. Anything beyond this is damage, and is not
// even read, so that a huge file cannot hold up the start.
inline constexpr qint64 MaxBytes = 1 << 20;

// $XDG_CONFIG_HOME when it is an absolute path (a relative one is ignored,
// as the XDG rules say), else ~/.config; empty when there is no home either.
QByteArray configFolder();
// $TMPDIR when it is an absolute path, else /tmp.
QByteArray temporaryFolder();

enum class Folder { Private, Shared };

struct ReadResult
{
    enum Status { Missing, Read, Refused };
    Status status = Missing;
    QByteArray bytes;
    QString reason; // why it was refused
};

// A file that cannot be opened or is not a regular file counts as missing.
// Refused: too large, or in a shared folder a link or another user's file.
ReadResult read(const QByteArray &path, Folder folder);

struct WriteResult
{
    bool ok = true;
    QString reason; // the system's words for what went wrong
};

// Creates the folders leading to the path as needed (mode 0700).
WriteResult write(const QByteArray &path, const QByteArray &bytes, Folder folder);
// Deletes a regular file at the path (in a private folder, at the link's
// target); devices and folders stay. No file is no failure.
WriteResult remove(const QByteArray &path, Folder folder);

// For display only.
QString displayPath(const QByteArray &path);

// The calls of a write that can fail on a healthy system (full disk, I/O
// error); tests replace them to fail at each step.
struct Syscalls
{
    ssize_t (*write)(int fd, const void *buffer, size_t count);
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);
};
Syscalls &syscalls();

} // namespace statefile
