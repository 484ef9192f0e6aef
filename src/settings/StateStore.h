// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The per-window state store: one named byte block per window, kept in
// memory while the window lives and in a file between runs.
//
// A block is loaded from its file on first access. The file is written when
// the owner asks (on "ОК" and at the window's destruction), always by a
// rename over the old one, so a crash leaves the old or the new content and
// never a half-written file. An empty block deletes the file instead.
//
// In the user's own configuration folder a link at the file's name is
// followed, as for any dotfile. When that folder is unknown the store falls
// back to the shared temporary folder, where a link or another user's file at
// the name is refused: never read, never written through.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QObject;

class StateStore
{
public:
    static StateStore &instance();

    // The folder for the state files; empty means the temporary folder.
    void setStorageFolder(const QString &folder);
    QString storageFolder() const;
    bool usesTemporaryFolder() const;
    QString filePath(const QString &blockName) const;

    // The block, loaded from its file on first access (a missing or
    // unreadable file gives an empty block). Throws stateformat::StateError,
    // once, when the file was refused as unsafe; the block is then empty.
    QByteArray block(const QString &blockName);
    void setBlock(const QString &blockName, const QByteArray &bytes);

    // Writes the block to its file, or deletes the file when the block is
    // empty. A block never loaded nor set leaves the file alone. Returns
    // false when the write failed; the old file is then untouched.
    bool writeFile(const QString &blockName);

    // Forgets the block, as when its window is gone.
    void release(const QString &blockName);

    // "FM_<class>_<name>.TMP"
    static QString blockName(const QObject *window);

private:
    QByteArray readFile(const QString &path) const;
    bool writeFollowingLinks(const QString &path, const QByteArray &bytes) const;
    bool writeReplacing(const QString &path, const QByteArray &bytes) const;

    QString folder_;
    QHash<QString, QByteArray> blocks_; // the blocks loaded or set so far
};
