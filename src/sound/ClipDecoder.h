// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The click's clip, decoded into memory once when the program starts.
#pragma once

#include "Result.h"

#include <QString>

#include <cstdint>
#include <vector>

// A decoded clip: interleaved signed 16-bit samples.
struct DecodedClip
{
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

// How much of the file is decoded. A click lasts tens of milliseconds; a long
// file put in its place (a song) is cut here rather than held whole in memory
// and played to its end.
constexpr int MaxClipSeconds = 2;

// Decodes the MP3 file, its first MaxClipSeconds at most; bytes after the
// audio (junk appended to a copy) are ignored, ID3v2 tags skipped unread.
// Fails with "File not found" when there is nothing at the name, and
// otherwise with the file's name and what is wrong: no regular
// file there (a folder, a named pipe, a device, links in a loop), or the
// decoder's message when it holds no playable MP3 audio or ends short of
// what it announces within that span. Never blocks on a named pipe.
//
// libmpg123 is loaded for the call and unloaded after it: the clip is decoded
// once, and the decoder's pages would otherwise stay resident for the rest of
// the run.
Result<DecodedClip> decodeClip(const QString &path);
