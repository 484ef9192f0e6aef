// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The clip the build puts beside the test executables (the program's own
// folder), and the stand-ins for it that the player and the program's
// start-up must refuse.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

inline QString builtClip()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Sound/click.mp3");
}

inline QByteArray readBuiltClip()
{
    QFile f(builtClip());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What stands at the clip's name.
enum class ClipKind { File, Missing, Directory };

// Bytes that are no MP3 audio, the same on every run.
inline QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator rng(seed);
    for (char &c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

// Puts a clip of that kind at path, whose folder exists; false if it could not.
inline bool placeClip(const QString &path, ClipKind kind, const QByteArray &content)
{
    switch (kind) {
    case ClipKind::Missing:
        return !QFileInfo::exists(path);
    case ClipKind::Directory:
        return QDir().mkpath(path);
    case ClipKind::File: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    }
    return false;
}
