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
// Links on the way to the file are followed, as for any dotfile, one by one
// and under the rule the kernel applies with fs.protected_symlinks on, also
// where it is off: a link in a sticky, world-writable folder such as /tmp is
// followed only when this user or the folder's owner made it. Another user's
// link there is never read or written through.
//
// What is found at the end: a regular file is replaced atomically; a
// character device or FIFO (a link to /dev/null to discard the settings) is
// written through; anything else is left alone and the write fails.
//
// Two kinds of folder:
// - Private (the user's configuration folder), created as needed.
// - Own temporary (no home at all): a folder of this user's alone inside the
//   shared temporary folder, made with mode 0700. A link, a file, or a folder
//   of another user or open to others at its name is not used, and the
//   failure says so; another user can then keep the settings from being
//   saved, never make them land elsewhere.
//
// An atomic replace writes a temporary file beside the target, syncs it and
// renames it over the target; any failure removes the temporary file and
// leaves the target byte for byte. The temporary file is locked while it is
// written, so a later write can tell the leftovers of a killed writer from a
// writer still at work, and removes only the former.
//
// The folder holds the user's files too: a copy of the settings kept as
// "<name>.backup", notes, anything. A leftover is therefore known by a name
// that no person would choose ("<name>.~tsifrolov-write-" and six letters or
// digits), and is removed only when it is a regular file of this user with
// no other name, reached without a link. Everything else stays.
#pragma once

#include "Result.h"
#include "StateFormat.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace statefile {

// What the temporary file's name adds to the target's: the infix, then six
// letters or digits that make it unique.
inline constexpr char TemporaryInfix[] = ".~tsifrolov-write-";
inline constexpr int TemporaryUniqueLength = 6;

// Whether a folder entry is a temporary file of a write to `target` (both
// bare names, no folder): the target's name, the infix and exactly six ASCII
// letters or digits.
inline bool isTemporaryName(const QByteArray &entry, const QByteArray &target)
{
    const QByteArray prefix = target + TemporaryInfix;
    if (entry.size() != prefix.size() + TemporaryUniqueLength || !entry.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry.at(i);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A file larger than the largest block the writer makes is damage, and is
// not even read, so that a huge file cannot hold up the start.
inline constexpr qint64 MaxBytes = stateformat::MaxBlockBytes;

// $XDG_CONFIG_HOME when it is an absolute path (a relative one is ignored,
// as the XDG rules say), else ~/.config; empty when there is no home either.
QByteArray configFolder();
// $TMPDIR when it is an absolute path, else /tmp.
QByteArray temporaryFolder();
// This user's own folder inside it: "<temporary folder>/<program>-<uid>".
QByteArray ownTemporaryFolder(const QByteArray &program);

enum class Folder { Private, OwnTemporary };

// The file's bytes, or nothing when it is missing: a file that cannot be
// opened or is not a regular file counts as missing. Fails (the file is
// refused) when it is too large, a link that another user made in a shared
// folder, or in an own temporary folder that is not this user's own.
Result<std::optional<QByteArray>> read(const QByteArray &path, Folder folder);

// What a write that went well did.
enum class Written {
    Done,
    LeftAlone, // Existing::Keep found something at the name and left it
};

enum class Existing {
    Replace, // whatever the links at the name lead to (see above)
    Keep, // written only where nothing at all is at the name, not even
          // a link; something there, or appearing meanwhile, stays
};

// Creates the folders leading to the path as needed (mode 0700), under the
// same rule for links as the file itself: nothing is made through a link
// that the rule refuses.
Result<Written> write(const QByteArray &path, const QByteArray &bytes, Folder folder,
                      Existing existing = Existing::Replace);
// Deletes the regular file the links at the path lead to; devices and
// folders stay. No file is no failure.
Result<> remove(const QByteArray &path, Folder folder);

// For display only.
QString displayPath(const QByteArray &path);

} // namespace statefile
