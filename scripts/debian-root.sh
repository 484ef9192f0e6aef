# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared by scripts/package --check and scripts/fresh: a minimal Debian root
# of a given release, made once by debootstrap and kept in a cache, and a
# fresh copy of it for each run, so that every run starts from the same
# untouched system. Needs root (debootstrap, chroot, mounts).
# Sourced, not run; expects scripts/setup.sh to be sourced first.
#
#   TSIFROLOV_ROOT_CACHE   where the made roots are kept
#                          (default /var/cache/tsifrolov-package)
#   TSIFROLOV_MIRROR       the Debian archive (default: the one this machine's
#                          apt uses, else http://deb.debian.org/debian)

set -euo pipefail

ROOT_CACHE="${TSIFROLOV_ROOT_CACHE:-/var/cache/tsifrolov-package}"
# The releases the project is checked on; the names debootstrap and apt use.
SUPPORTED_SUITES=(bookworm trixie)

# Mount points made by mount_in_root, unmounted by unmount_roots in reverse.
root_mounts=()

root_fail() {
    echo "$*" >&2
    exit 1
}

check_suite() {
    local s
    for s in "${SUPPORTED_SUITES[@]}"; do
        [ "$1" = "$s" ] && return 0
    done
    root_fail "unknown Debian release '$1'; known: ${SUPPORTED_SUITES[*]}"
}

# The archive this machine's apt reads Debian from, so that a root sees the
# same mirror (or proxy) as its host.
debian_mirror() {
    if [ -n "${TSIFROLOV_MIRROR:-}" ]; then
        echo "$TSIFROLOV_MIRROR"
        return
    fi
    local uri
    uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
        2>/dev/null | grep -v -E '^[[:space:]]*#' | grep -o -E 'https?://[^ ]+/debian/?( |$)' |
        head -n 1 | tr -d ' ') || true
    echo "${uri%/}" | grep . || echo http://deb.debian.org/debian
}

mounted_under() {
    findmnt -rn -o TARGET | awk -v r="$1" 'index($0, r "/") == 1 || $0 == r' | sort -r
}

# Removes a root left by an earlier run; never while anything is mounted in
# it, or rm would reach into the host's files.
remove_root() {
    local m
    [ -e "$1" ] || return 0
    while read -r m; do
        [ -n "$m" ] && { umount "$m" 2>/dev/null || umount -l "$m"; }
    done < <(mounted_under "$1")
    [ -z "$(mounted_under "$1")" ] || root_fail "still mounted under $1"
    rm -rf --one-file-system "$1"
}

# base_root SUITE LOG: the cached minimal root of SUITE, made by debootstrap
# when missing; prints its path.
base_root() {
    local suite="$1" log="$2" arch base
    arch=$(dpkg --print-architecture)
    base="$ROOT_CACHE/$suite-minbase-$arch"
    if [ ! -e "$base.ready" ]; then
        echo "Making $base with debootstrap (once; later runs copy it)" >&2
        remove_root "$base.new"
        mkdir -p "$ROOT_CACHE"
        nice debootstrap --variant=minbase --arch="$arch" "$suite" "$base.new" "$(debian_mirror)" >"$log" 2>&1 ||
            { tail -n 20 "$log" >&2; root_fail "debootstrap $suite failed; see $log"; }
        remove_root "$base"
        mv "$base.new" "$base"
        touch "$base.ready"
    fi
    echo "$base"
}

mount_in_root() { # mount arguments..., the mount point last
    mount "$@"
    root_mounts+=("${!#}")
}

unmount_roots() {
    local i
    for ((i = ${#root_mounts[@]} - 1; i >= 0; i--)); do
        umount "${root_mounts[i]}" 2>/dev/null || umount -l "${root_mounts[i]}" 2>/dev/null || true
    done
    root_mounts=()
}

# new_root SUITE DEST LOG: DEST becomes a fresh copy of SUITE's cached root,
# with apt pointed at the release, its updates and its security archive,
# no service allowed to start, and /proc mounted.
new_root() {
    local suite="$1" dest="$2" log="$3" base mirror
    base=$(base_root "$suite" "$log")
    remove_root "$dest"
    mkdir -p "$(dirname "$dest")"
    cp -a "$base" "$dest"
    cp -L /etc/resolv.conf "$dest/etc/resolv.conf"
    mirror=$(debian_mirror)
    rm -f "$dest"/etc/apt/sources.list.d/*
    cat >"$dest/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
EOF
    printf '#!/bin/sh\nexit 101\n' >"$dest/usr/sbin/policy-rc.d"
    chmod 755 "$dest/usr/sbin/policy-rc.d"
    # The archives downloaded by earlier runs, so that only changes download.
    mkdir -p "$ROOT_CACHE/archives-$suite"
    cp "$ROOT_CACHE/archives-$suite"/*.deb "$dest/var/cache/apt/archives/" 2>/dev/null || true
    mount_in_root -t proc proc "$dest/proc"
}

# keep_archives SUITE DEST: what apt downloaded in DEST, for the next root.
keep_archives() {
    mkdir -p "$ROOT_CACHE/archives-$1"
    cp -n "$2"/var/cache/apt/archives/*.deb "$ROOT_CACHE/archives-$1/" 2>/dev/null || true
}

# in_root DEST COMMAND...: runs COMMAND as root in DEST with a clean
# environment.
in_root() {
    local dest="$1"
    shift
    chroot "$dest" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Microseconds since the epoch, and tenths of seconds since such a time.
now_us() {
    echo "${EPOCHREALTIME//[.,]/}"
}
seconds_since() {
    local ds=$((($(now_us) - $1) / 100000))
    echo "$((ds / 10)).$((ds % 10))"
}
