// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the click needs from the operating system, one implementation per
// system (SoundSystemPosix.cpp, SoundSystemWindows.cpp): the file names of
// the sound libraries, the ways to play there, and the clip's file opened
// for the decoder.
#pragma once

#include "Result.h"

#include <QDir>
#include <QString>

#include <memory>

class AudioOutput;

namespace soundsystem {

// A library as QLibrary looks for it: a name and, where the system numbers
// its libraries' files, the version (libmpg123.so.0), else -1.
struct LibraryName
{
    QString name;
    int version = -1;
};

// libmpg123, the clip's decoder.
LibraryName decoderLibrary();
// SDL2, whose audio device plays where nothing else does.
LibraryName deviceLibrary();

// The way to play that is tried before SDL2's device: a sound server's
// stream where the system has one (PulseAudio); null where it has none.
std::shared_ptr<AudioOutput> serverStream();

// The clip's file, opened for reading as a C run-time descriptor, which is
// what the decoder reads from. Nothing at the name fails with "File not
// found"; anything else with the file's name and why: what is there instead
// of a file, or the system's message.
// Never blocks: a named pipe or a device at the name is refused by its type
// before it is opened, and checked again once it is.
Result<int> openClipFile(const QString &path);
void closeClipFile(int descriptor);

// The clip's failures as the user reads them, the same on every system.
inline Failure clipMissing()
{
    return {QStringLiteral("File not found")};
}
inline Failure clipFailure(const QString &path, const QString &why)
{
    return {QDir::toNativeSeparators(path) + QStringLiteral(": ") + why};
}

} // namespace soundsystem
