// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The per-window state store: one named byte block per window, kept in
// memory while the window lives and in a file between runs.
//
// A block is loaded from its file on first access. The file is written when
// the owner asks: "ОК" always writes; the exit writes what this run
// confirmed and could not write yet, and a run that confirmed nothing writes
// only where no file is at the name at all (the first run's designed state).
// So a copy of the program that changed nothing never puts its state over the
// newer choices of another copy, nor over a file it could not read as a
// state (damaged, too large, unreadable, a link to something else): only an
// explicit "ОК" replaces those. How the bytes reach the disk, and why a
// failure never costs the old file, is StateFile's business.
#pragma once

#include "Result.h"
#include "StateFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class QObject;

class StateStore
{
public:
    // The folder for the state files, as the system's bytes, fixed for the
    // store's life; empty means this user's own folder inside the temporary
    // folder. The program's is statefile::configFolder().
    explicit StateStore(QByteArray folder);
    StateStore(const StateStore &) = delete;
    StateStore &operator=(const StateStore &) = delete;

    QByteArray storageFolder() const;
    bool usesTemporaryFolder() const;
    QByteArray filePath(const QString &blockName) const;

    // The block, loaded from its file on first access (a missing or
    // unreadable file gives an empty block). Fails, once, when the file was
    // refused (unsafe, or too large to be a state); the block is then empty.
    Result<QByteArray> block(const QString &blockName);
    void setBlock(const QString &blockName, const QByteArray &bytes);

    enum class When {
        Confirmed, // "ОК": always
        AtExit, // the end of the run
    };
    // Writes the block to its file, or deletes the file when the block is
    // empty. A block never loaded nor set leaves the file alone. At exit,
    // after a confirmation, only a block the file does not hold yet as far
    // as this run knows is written, and only where the file still holds what
    // this run last read or wrote (a file another copy replaced since stays,
    // and the result says so); without a confirmation, only where nothing is
    // at the name, and an empty block deletes nothing. On failure the old
    // file is untouched.
    Result<> writeFile(const QString &blockName, When when = When::Confirmed);

    // Forgets the block, as when its window is gone.
    void release(const QString &blockName);

private:
    struct Entry
    {
        QByteArray bytes;
        // What the file held when this run last read or wrote it; nothing
        // when it was missing, refused or deleted.
        std::optional<QByteArray> onDisk;
        // Whether the block was ever written as confirmed.
        bool confirmed = false;
    };

    statefile::Folder folderKind() const;

    const QByteArray folder_;
    QHash<QString, Entry> blocks_; // the blocks loaded or set so far
};
