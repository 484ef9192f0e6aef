#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes Sound/click.mp3: a 40 ms tick that starts at full level on its first
# sample and dies away, mono, 44.1 kHz. Needs sox and lame; with mpg123 at
# hand it also checks that the result decodes to sound from the first frames.
#
# lame writes its encoder delay and padding into the LAME tag, and a gapless
# decoder (libmpg123 by default) trims both, so the tick is not preceded by
# the ~1100 samples of silence an MP3 otherwise starts with.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out="$here/click.mp3"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Two partials, a bright one and a body, with no fade-in and a logarithmic
# fade-out over the whole clip; -R keeps the output the same on every run.
sox -R -n -r 44100 -c 1 -b 16 "$tmp/click.wav" \
    synth 0.040 sine 2400 synth 0.040 sine mix 950 \
    fade l 0 0.040 0.038 \
    gain -n -3

lame --quiet --noreplaygain -m m -b 128 --resample 44.1 "$tmp/click.wav" "$out"

if command -v mpg123 >/dev/null 2>&1; then
    mpg123 -q -w "$tmp/check.wav" "$out"
    # The first 2 ms must already carry sound, and the clip stays short.
    sox "$tmp/check.wav" -n trim 0 0.002 stat 2>&1 | awk '
        /Maximum amplitude/ { if ($3 + 0 < 0.05) { print "click.mp3 starts silent"; exit 1 } }'
    len=$(soxi -D "$tmp/check.wav")
    awk -v l="$len" 'BEGIN { if (l > 0.060) { print "click.mp3 is " l " s long"; exit 1 } }'
fi
echo "wrote $out"
