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

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

inline QString builtClip()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Sound/click.mp3");
}

inline QByteArray readBuiltClip()
{
    QFile f(builtClip());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What stands at the clip's name: a file with the content given, nothing,
// or something that is no file to read a sound from.
enum class ClipKind { File, Missing, Directory, Fifo, DeviceLink, LinkLoop, DanglingLink };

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
    case ClipKind::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case ClipKind::DeviceLink:
        return ::symlink("/dev/null", QFile::encodeName(path).constData()) == 0;
    case ClipKind::LinkLoop:
        return ::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()) == 0;
    case ClipKind::DanglingLink:
        return ::symlink("gone.mp3", QFile::encodeName(path).constData()) == 0;
    case ClipKind::File: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    }
    return false;
}

// A long MP3 made of the shipped click's frames: its audio frames repeated for
// about `seconds`, behind its own info tag rewritten to announce them all, as
// an encoder writes a long recording (a song put in the click's place). The
// clicks follow each other every few hundredths of a second.
struct LongClip
{
    QByteArray bytes;
    qint64 announcedFrames = 0; // what the tag says the file decodes to
};

namespace clipfiles_detail {

inline void writeBigEndian(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// The checksum the encoder puts at the end of its tag (CRC-16, polynomial
// 0x8005, reflected, as the decoder verifies it).
inline quint16 tagChecksum(const char *data, qsizetype size)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The sample rate of the MPEG-1 Layer III frame whose header starts at `at`;
// 0 when there is none there.
inline int frameRate(const QByteArray &b, qsizetype at)
{
    static const int rates[] = {44100, 48000, 32000, 0};
    if (at + 4 > b.size() || quint8(b[at]) != 0xFF || (quint8(b[at + 1]) & 0xFE) != 0xFA)
        return 0;
    return rates[(quint8(b[at + 2]) >> 2) & 3];
}

// The length in bytes of that frame; 0 when there is none there.
inline qsizetype frameLength(const QByteArray &b, qsizetype at)
{
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    const int rate = frameRate(b, at);
    const int bitrate = rate == 0 ? 0 : kbps[quint8(b[at + 2]) >> 4];
    if (bitrate == 0)
        return 0;
    return 144000 * bitrate / rate + ((quint8(b[at + 2]) >> 1) & 1);
}

} // namespace clipfiles_detail

// `keepSeconds` below `seconds` ends the file there, at a frame's end, while
// the tag still announces the whole: a copy that broke off. An empty
// bytes field when the shipped clip is not laid out as expected.
inline LongClip longClip(double seconds, double keepSeconds = -1)
{
    using namespace clipfiles_detail;
    const QByteArray click = readBuiltClip();
    const qsizetype tagFrame = frameLength(click, 0);
    const qsizetype xing = click.indexOf("Info");
    const qsizetype lame = click.indexOf("LAME");
    if (tagFrame == 0 || xing < 0 || xing > tagFrame || lame < 0 || lame > tagFrame)
        return {};
    QList<QByteArray> frames;
    for (qsizetype at = tagFrame; at < click.size();) {
        const qsizetype n = frameLength(click, at);
        if (n == 0 || at + n > click.size())
            return {};
        frames.append(click.mid(at, n));
        at += n;
    }
    if (frames.isEmpty())
        return {};
    // Encoder delay and padding, 12 bits each, that the decoder trims.
    const qsizetype gapless = lame + 21;
    const int trimmed = int(quint8(click[gapless])) << 4 | quint8(click[gapless + 1]) >> 4;
    const int padding = (quint8(click[gapless + 1]) & 0x0F) << 8 | quint8(click[gapless + 2]);
    constexpr int samplesPerFrame = 1152;
    const int rate = frameRate(click, 0);

    const qsizetype wanted = qsizetype(std::ceil((seconds * rate + trimmed + padding) / samplesPerFrame));
    const qsizetype kept = keepSeconds < 0 ? wanted : qsizetype(keepSeconds * rate / samplesPerFrame);
    QByteArray audio;
    qsizetype announcedBytes = tagFrame; // the whole file, as the encoder counts
    for (qsizetype i = 0; i < wanted; ++i) {
        const QByteArray &frame = frames[i % frames.size()];
        announcedBytes += frame.size();
        if (i < kept)
            audio += frame;
    }

    QByteArray tag = click.left(tagFrame);
    writeBigEndian(tag, xing + 8, quint32(wanted));
    writeBigEndian(tag, xing + 12, quint32(announcedBytes));
    writeBigEndian(tag, lame + 28, quint32(announcedBytes));
    const quint16 crc = tagChecksum(tag.constData(), lame + 34);
    tag[lame + 34] = char(crc >> 8);
    tag[lame + 35] = char(crc & 0xFF);

    return {tag + audio, qint64(wanted) * samplesPerFrame - trimmed - padding};
}

// The raw 16-bit samples a recording or SDL's disk driver wrote to a file;
// empty when it cannot be read.
inline std::vector<std::int16_t> readSamples(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<std::int16_t> out(std::size_t(bytes.size()) / 2);
    // An empty vector's data() may be null, which memcpy must never get.
    if (!out.empty())
        std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}
