# Sourced by guest-stage2.sh after the lumarek-flash stage (whose flash_node_of it uses):
# lumarek-flash station on the real HID path, as the ordinary user, with a production log
# (the steps and checks: station-common.sh). A device program of its own holds five boards
# on ports 1-1.1 to 1-1.5 (serials VB000201 to VB000205), all pulled out before the station
# starts. Then three are plugged in one after another (each once the one before has its log
# line) and the last two at once. Every board must be flashed once, come back with firmware
# 2.0 and get one log line whose image digest is that of the file's program region; the
# boards stay plugged after their results, so a second pass would show. station_stage
# returns the number of failed checks.
# shellcheck shell=sh disable=SC2154 # results, DEVICES: guest-stage2.sh
# shellcheck source=../guest/station-common.sh
. "$results/station-common.sh"

station_ports="1-1.1 1-1.2 1-1.3 1-1.4 1-1.5"
station_control=/run/uhid/ports
station_trace=/tmp/station-ports.log

# present := yes when the board's hidraw node exists and udevd has set it up.
station_present() {
    flash_node_of "lumarek-board-$1"
    present=${found:+yes}
}

station_serial() { serial=VB00020${1##*.}; }

station_stage() {
    station_begin || return 1
    # The flash stage's device program has left; this one starts with its boards plugged,
    # which are pulled out at once, so that the station meets an empty hub.
    [ -p "$station_control" ] || mkfifo -m 0666 "$station_control"
    chrt -f 10 taskset -c 0 "$DEVICES" --control "$station_control" --boards 5 \
        >"$station_trace" 2>&1 &
    # shellcheck disable=SC2086 # station_ports holds separate words
    station_empty_ports $station_ports || return 1
    stamp "station: an empty hub of five ports"

    station_start 5
    echo "1. three boards plugged in one after another"
    station_plug_one_by_one 1-1.5 1-1.4 1-1.3
    echo "2. two boards plugged in at once"
    station_plug_at_once 1-1.2 1-1.1
    station_end
    for port in $station_ports; do
        station_check_port "$port" 1.6
    done
    station_report
    echo quit >"$station_control"
    return "$failed"
}
