// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <utility>

StateStore::StateStore(QByteArray folder)
    : folder_(std::move(folder))
{
}

bool StateStore::usesTemporaryFolder() const
{
    return folder_.isEmpty();
}

statefile::Folder StateStore::folderKind() const
{
    return usesTemporaryFolder() ? statefile::Folder::OwnTemporary : statefile::Folder::Private;
}

namespace {

QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

} // namespace

QByteArray StateStore::storageFolder() const
{
    return usesTemporaryFolder() ? statefile::ownTemporaryFolder(QFile::encodeName(programName())) : folder_;
}

QByteArray StateStore::filePath(const QString &blockName) const
{
    const QString program = programName();
    QByteArray folder = storageFolder();
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + QFile::encodeName(QLatin1Char('~') + program + QLatin1Char('_') + blockName);
}

Result<QByteArray> StateStore::block(const QString &blockName)
{
    if (const auto it = blocks_.constFind(blockName); it != blocks_.cend())
        return it->bytes;
    // Entered before reading, so a refused file is reported once.
    Entry &entry = blocks_[blockName];
    const auto file = statefile::read(filePath(blockName), folderKind());
    if (!file.ok())
        return Failure{file.reason()};
    if (file.value()) {
        entry.bytes = *file.value();
        entry.onDisk = file.value();
    }
    return entry.bytes;
}

void StateStore::setBlock(const QString &blockName, const QByteArray &bytes)
{
    blocks_[blockName].bytes = bytes;
}

void StateStore::release(const QString &blockName)
{
    blocks_.remove(blockName);
}

Result<> StateStore::writeFile(const QString &blockName, When when)
{
    const auto it = blocks_.find(blockName);
    if (it == blocks_.end())
        return {};
    const QByteArray path = filePath(blockName);
    const bool removing = it->bytes.isEmpty();
    // The exit of a run that confirmed nothing: the file at the name, if any,
    // is somebody's (another copy's newer choices, or a file this run could
    // not read), and stays.
    const bool firstOnly = when == When::AtExit && !it->confirmed;
    if (when == When::AtExit && (firstOnly ? removing : it->onDisk == it->bytes))
        return {};

    // The exit of a run whose confirmed choices could not be written yet:
    // they go only where the file still holds what this run last read or
    // wrote, or where there is none. Another copy that replaced it since
    // confirmed later, and its choices win. A file that cannot be read now is the write's business,
    // which says why it fails.
    if (when == When::AtExit && !firstOnly) {
        const auto now = statefile::read(path, folderKind());
        if (now.ok() && now.value() && now.value() != it->onDisk)
            return Failure{QStringLiteral("another copy of the program replaced it after this one "
                                          "last read or wrote it; its later choices stay")};
    }

    Result<> done;
    bool leftAlone = false;
    if (removing) {
        done = statefile::remove(path, folderKind());
    } else {
        const Result<statefile::Written> written =
            statefile::write(path, it->bytes, folderKind(),
                             firstOnly ? statefile::Existing::Keep : statefile::Existing::Replace);
        done = Result<>(written);
        leftAlone = written.value() == statefile::Written::LeftAlone;
    }
    if (when == When::Confirmed)
        it->confirmed = true;
    if (done.ok() && !leftAlone) {
        if (removing)
            it->onDisk.reset();
        else
            it->onDisk = it->bytes;
    }
    return done;
}
