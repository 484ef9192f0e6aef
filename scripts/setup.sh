# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared by scripts/run, scripts/test and scripts/fuzz: installs the Debian
# packages that are missing, then configures and builds.
# Sourced, not run; expects ROOT to be the repository's top folder.

set -euo pipefail

# control_packages FIELD: the packages that debian/control's FIELD names
# (Build-Depends, or the binary package's Depends), without versions,
# architectures and substitution variables; of alternatives, the first.
control_packages() {
    awk -v field="$1" '
        /^#/ { next }
        /^[^ \t]/ {
            infield = index($0, field ":") == 1
            if (infield) print substr($0, length(field) + 2)
            next
        }
        infield { print }
    ' "$ROOT/debian/control" | tr '\n' ' ' | tr ',' '\n' |
        sed -E 's/\|.*//; s/\([^)]*\)//g; s/\[[^]]*\]//g; s/<[^>]*>//g; s/:[a-z]+//; s/[[:space:]]//g' |
        grep -v -E '^$|^\$\{' || true
}

# What building and running the program needs: the package's own build
# dependencies and run-time dependencies, read from debian/control so that
# this list and the package's cannot drift apart, and the compilers, which
# Debian packages take for granted (build-essential). debhelper is only for
# the package build (PACKAGE_PACKAGES).
mapfile -t BUILD_PACKAGES < <({
    echo build-essential
    control_packages Build-Depends | grep -v -x 'debhelper-compat'
    control_packages Depends
})
# What the end-to-end tests and the screenshots drive the real program with
# (and the window manager they run it under), the desktop's validators for
# the .desktop file and the metainfo, and the sound server (with its
# recorder) the click's stream is tried against, the session bus every
# desktop session has, and the accessibility bus with the reader a test
# looks at the program through.
TEST_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick desktop-file-utils appstream
    pulseaudio pulseaudio-utils dbus-daemon openbox at-spi2-core python3-pyatspi)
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
# What scripts/package builds and lints the Debian package with (debhelper
# for debian/control's debhelper-compat), and the REUSE linter that
# scripts/test runs beside it.
PACKAGE_PACKAGES=(git debhelper dpkg-dev lintian reuse)
# What scripts/fuzz builds the fuzzer with: clang and its libFuzzer run-time,
# whichever version the release has.
FUZZ_PACKAGES=(clang libclang-rt-dev)
# What scripts/format checks the code's style with.
FORMAT_PACKAGES=(clang-format)
# What scripts/package --check makes the fresh Debian root with and runs
# Debian's own package checks with (piuparts, autopkgtest).
CHECK_PACKAGES=(debootstrap piuparts autopkgtest)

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

# apt-get as root, waiting up to ten minutes for another package manager (an
# unattended upgrade, a second script) to let go of apt's locks instead of
# failing at once. apt waits for dpkg's lock itself and says "Waiting for
# cache lock"; the lock of the package lists it does not wait for, so a
# failure on that one is tried again after a pause, and said.
apt_get() {
    local log status deadline=$((SECONDS + 600))
    log="$(mktemp)"
    while :; do
        status=0
        as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1 | tee "$log" || status="${PIPESTATUS[0]}"
        if [ "$status" -ne 0 ] && grep -q 'Could not get lock' "$log" && [ "$SECONDS" -lt "$deadline" ]; then
            echo "Another package manager holds apt's lock; waiting for it to finish"
            sleep 5
            continue
        fi
        rm -f "$log"
        return "$status"
    done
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
    apt_get update -q
    apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR BUILD_TYPE [cmake options...]
configure_and_build() {
    local dir="$1" type="$2"
    shift 2
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
