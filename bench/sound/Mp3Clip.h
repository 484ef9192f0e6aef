// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The clip decoded as the program decodes it (libmpg123, signed 16-bit,
// gapless), for the click benchmark and its references, which stand apart
// from the program's own code.
#pragma once

#include <mpg123.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Mp3Clip
{
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved
};

// Decodes the whole file into clip; false, with the reason in *error, when
// it cannot be read or decodes to nothing.
inline bool decodeMp3(const std::string &path, Mp3Clip *clip, std::string *error)
{
    mpg123_init();
    int err = MPG123_OK;
    mpg123_handle *h = mpg123_new(nullptr, &err);
    if (!h) {
        *error = "mpg123_new failed";
        return false;
    }
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_format_none(h);
    const long *rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    bool ok = mpg123_open(h, path.c_str()) == MPG123_OK
              && mpg123_getformat(h, &clip->rate, &clip->channels, &encoding) == MPG123_OK;
    std::vector<unsigned char> buffer(32768);
    while (ok) {
        std::size_t done = 0;
        const int r = mpg123_read(h, buffer.data(), buffer.size(), &done);
        const auto *first = reinterpret_cast<const std::int16_t *>(buffer.data());
        clip->samples.insert(clip->samples.end(), first, first + done / sizeof(std::int16_t));
        if (r == MPG123_DONE)
            break;
        if (r == MPG123_NEW_FORMAT)
            mpg123_getformat(h, &clip->rate, &clip->channels, &encoding);
        else if (r != MPG123_OK)
            ok = false;
    }
    mpg123_close(h);
    mpg123_delete(h);
    if (!ok)
        *error = "cannot decode " + path;
    else if (clip->samples.empty())
        *error = path + " decodes to nothing";
    return ok && !clip->samples.empty();
}
