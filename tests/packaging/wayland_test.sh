#!/usr/bin/env bash
# The program on Wayland, the default session of GNOME and KDE: starts weston's headless
# compositor, then the program on the virtual board with Qt's Wayland platform plugin only
# (no X11 to fall back to), and waits until its log file shows the board connected. The
# compositor places the windows there; the program's own placement requests are ignored.
# Usage: wayland_test.sh PROGRAM
# Exits 77 (skipped) without weston or qt6-wayland.
set -uo pipefail
. "$(dirname "$0")/log_shows_connected.sh"

program=$(realpath "$1")
command -v weston >/dev/null || { echo "SKIPPED: weston missing (package weston)"; exit 77; }
dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q "install ok installed" ||
    { echo "SKIPPED: Qt's Wayland platform plugin missing (package qt6-wayland)"; exit 77; }

tmp=$(mktemp -d)
weston_pid='' pid=''
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# The compositor's socket lives in a runtime folder of the test's own (mode 0700, as the
# standard requires).
runtime=$tmp/runtime
mkdir -m 0700 "$runtime" "$tmp/run"
socket=lumarek-test
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=$socket \
    --idle-time=0 >"$tmp/weston.log" 2>&1 &
weston_pid=$!
deadline=$((SECONDS + 30))
until [ -S "$runtime/$socket" ]; do
    if ! kill -0 "$weston_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
        cat "$tmp/weston.log"
        echo "FAIL: weston did not start"
        exit 1
    fi
    sleep 0.1
done

log=$tmp/run/LogFile-DareRoZI.txt
(cd "$tmp/run" && exec env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=$socket \
    QT_QPA_PLATFORM=wayland "$program" --virtual-board) >"$tmp/program.out" 2>&1 &
pid=$!
deadline=$((SECONDS + 120))
until log_shows_connected "$log"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "program ended with status $? before the board was connected:"
        cat "$tmp/program.out"
        pid=''
        exit 1
    fi
    if [ $SECONDS -ge $deadline ]; then
        cat "$tmp/program.out"
        echo "FAIL: the program did not connect to the virtual board within 120 s on Wayland"
        exit 1
    fi
    sleep 0.2
done
cat "$tmp/program.out"
echo "on Wayland (weston, headless) the program connected to the virtual board"
