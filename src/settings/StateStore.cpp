// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateStore.h"

#include "StateFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>

using stateformat::StateError;

StateStore &StateStore::instance()
{
    static StateStore store;
    return store;
}

void StateStore::setStorageFolder(const QByteArray &folder)
{
    folder_ = folder;
}

bool StateStore::usesTemporaryFolder() const
{
    // An empty folder_ stands for an unknown configuration folder. folderKind() and
    // storageFolder() both ask here, so the path and the link rules applied to it cannot disagree.
    return folder_.isEmpty();
}

statefile::Folder StateStore::folderKind() const
{
    return usesTemporaryFolder() ? statefile::Folder::Shared : statefile::Folder::Private;
}

QByteArray StateStore::storageFolder() const
{
    return usesTemporaryFolder() ? statefile::temporaryFolder() : folder_;
}

QByteArray StateStore::filePath(const QString &blockName) const
{
    // Only the last suffix is dropped: a program file drill.v2.exe gives "~drill.v2_" before the
    // block name.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QByteArray folder = storageFolder();
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + QFile::encodeName(QLatin1Char('~') + program + QLatin1Char('_') + blockName);
}

QString StateStore::blockName(const QObject *window)
{
    // Both arguments go in with one call, so a "%1" inside an object name is not replaced in turn.
    return QStringLiteral("FM_%1_%2.TMP")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName());
}

QByteArray StateStore::block(const QString &blockName)
{
    // An empty entry counts as a hit too, so a missing file is not looked for again until
    // release().
    if (const auto it = blocks_.constFind(blockName); it != blocks_.cend())
        return it->bytes;
    // Entered before reading, so a refused file is reported once.
    Entry &entry = blocks_[blockName];
    const statefile::ReadResult file = statefile::read(filePath(blockName), folderKind());
    if (file.status == statefile::ReadResult::Refused)
        throw StateError(file.reason);
    if (file.status == statefile::ReadResult::Read) {
        // Equal copies mark the block as unchanged until setBlock() replaces one of them.
        entry.bytes = file.bytes;
        entry.onDisk = file.bytes;
    }
    return entry.bytes;
}

void StateStore::setBlock(const QString &blockName, const QByteArray &bytes)
{
    // onDisk stays as it was, for writeFile() to compare against.
    blocks_[blockName].bytes = bytes;
}

void StateStore::release(const QString &blockName)
{
    // Bytes not yet written are lost, and the next block() reads the file again.
    blocks_.remove(blockName);
}

StateStore::WriteResult StateStore::writeFile(const QString &blockName, When when)
{
    const auto it = blocks_.find(blockName);
    const QByteArray path = filePath(blockName);
    WriteResult result{true, statefile::displayPath(path), {}};
    if (it == blocks_.end())
        return result;
    // onDisk is what this store last read or wrote; a change made by another program goes
    // unnoticed here.
    if (when == When::IfChanged && it->onDisk == it->bytes)
        return result;

    const bool removing = it->bytes.isEmpty();
    const statefile::WriteResult done = removing
                                            ? statefile::remove(path, folderKind())
                                            : statefile::write(path, it->bytes, folderKind());
    result.ok = done.ok;
    result.reason = done.reason;
    // After a failure onDisk keeps its old value, so a changed block is tried again by the next
    // IfChanged call.
    if (done.ok) {
        if (removing)
            it->onDisk.reset();
        else
            it->onDisk = it->bytes;
    }
    return result;
}
