#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Renders the SVG icon to the PNG sizes of the hicolor theme, into
# data/icons/NxN/. The program and the installed theme use these, so the icon
# shows without Qt's SVG plugin and in docks that take bitmaps only.
# The Windows icon, data/windows/tsifrolov.ico, holds the same renderings.
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
id=io.github.tsifrolov.Tsifrolov

for size in 16 24 32 48 64 128 256; do
    mkdir -p "$here/icons/${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$here/icons/${size}x${size}/$id.png" "$here/$id.svg"
done

mkdir -p "$here/windows"
renderings=()
for size in 16 24 32 48 64 128 256; do
    renderings+=("$here/icons/${size}x${size}/$id.png")
done
/usr/bin/convert "${renderings[@]}" "$here/windows/tsifrolov.ico"
