# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash

# Shared by scripts/screenshots and scripts/windows-check: a private X
# server and the program's windows on it, driven with xdotool at the click
# points that click-points reads from the forms.
# Sourced, not run. Expects WORK (a scratch folder), WORK/points (the output
# of click-points) and, while the program runs, APP_PID; sets XVFB_PID and
# DISPLAY.

XVFB_PID=""

# start_server WIDTHxHEIGHT: an Xvfb on a free display, exported as DISPLAY.
start_server() {
    local fifo="$WORK/displayfd"
    rm -f "$fifo"
    mkfifo "$fifo"
    # It tries display numbers until one is free and complains of each taken one.
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$fifo" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    local number
    if ! read -r -t 15 number <"$fifo"; then
        echo "Xvfb gave no display number" >&2
        cat "$WORK/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$number"
}

stop_server() {
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    [ -z "$XVFB_PID" ] || wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
}

# wait_window TITLE [GEOMETRY]: prints the id of the visible window with
# exactly that title (and that size, as "1000x550", when given). Gives up
# after 30 s, or as soon as the program has ended.
wait_window() {
    local id tries=0
    while [ "$tries" -lt 300 ]; do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            if [ -z "${2:-}" ] || xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $2\$"; then
                echo "$id"
                return 0
            fi
        done
        if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
            break
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    echo "No window \"$1\"${2:+ of $2} appeared" >&2
    return 1
}

# wait_gone TITLE: waits until no visible window has that title.
wait_gone() {
    local tries=0
    while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 150 ]; then
            echo "Window \"$1\" did not close" >&2
            return 1
        fi
        sleep 0.1
    done
}

# point_of WINDOW CONTROL [SCALE]: prints "x y", where to click the control
# (named as in its form) of the window (main, settings or help), in logical
# pixels times the scale.
point_of() {
    awk -v w="$1" -v c="$2" -v s="${3:-1}" \
        '$1 == w && $2 == c { printf "%d %d\n", $3 * s, $4 * s; found = 1 }
         END { exit !found }' "$WORK/points" || {
        echo "No click point for $1 $2" >&2
        return 1
    }
}

# wait_exit: waits up to 30 s for the program to end; its exit status in
# $status. Fails, with the program's log, if it does not end.
# shellcheck disable=SC2034 # status is read by the scripts that source this
wait_exit() {
    local tries=0
    while kill -0 "$APP_PID" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ]; then
            echo "The program did not end" >&2
            cat "$WORK/program.log" >&2
            return 1
        fi
        sleep 0.1
    done
    status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
}
