# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared by scripts/run, scripts/test and scripts/fuzz: installs the Debian
# packages that are missing, then configures and builds.
# Sourced, not run; expects ROOT to be the repository's top folder.

set -euo pipefail

BUILD_PACKAGES=(
    g++ cmake make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libsdl2-dev libmpg123-dev libpulse-dev
    fonts-dejavu-core
)
# What the end-to-end tests and the screenshots drive the real program with,
# the desktop's validators for the .desktop file and the metainfo, and the
# sound server (with its recorder) the click's stream is tried against, and
# the session bus every desktop session has.
TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick desktop-file-utils appstream
    pulseaudio pulseaudio-utils dbus-daemon)
# What scripts/bench needs besides the above: the window watcher's DAMAGE
# extension; the session bus and the accessibility bus a desktop has; heaptrack
# for the heap breakdown; the sound server, its client library and XTest for
# the click-to-sound benchmark.
BENCH_PACKAGES=(
    libxcb-damage0-dev
    dbus-daemon dbus-bin at-spi2-core
    heaptrack
    pulseaudio libpulse-dev libxcb-xtest0-dev
)
# What scripts/package builds and lints the Debian package with, and the
# REUSE linter that scripts/test runs beside it.
PACKAGE_PACKAGES=(git debhelper dpkg-dev lintian reuse)
# What scripts/package --check makes the fresh Debian root with and drives the
# installed program with, from outside the root.
CHECK_PACKAGES=(debootstrap xvfb xdotool imagemagick)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "Need root to install packages, and sudo is not available: $*" >&2
        return 1
    fi
}

missing_packages() {
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$p"
        fi
    done
}

ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR BUILD_TYPE [cmake options...]
configure_and_build() {
    local dir="$1" type="$2"
    shift 2
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
