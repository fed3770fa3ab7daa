# Sourced by guest-stage2.sh after the lumarek-flash stage: lumarek-flash station on the real
# HID path, as the ordinary user, with a production log. A device program of its own holds
# five boards on ports 1-1.1 to 1-1.5 (serials VB000201 to VB000205), all pulled out before
# the station starts. Then three are plugged in one after another (each once the one before
# has its log line) and the last two at once. Every board must be flashed once, come back
# with firmware 2.0 and get one log line whose image digest is that of the file's program
# region; the boards stay plugged after their results, so a second pass would show.
# Each check, the station's output and log and the device program's trace land in
# $results/station. station_stage returns the number of failed checks.
# shellcheck shell=sh disable=SC2154 # results, FLASH, DEVICES, FIRMWARE: guest-stage2.sh

station_ports="1-1.1 1-1.2 1-1.3 1-1.4 1-1.5"

station_check() {
    description=$1
    shift
    if "$@"; then
        echo "  ok: $description"
    else
        echo "  FAILED: $description"
        station_failed=$((station_failed + 1))
    fi
}

station_equal() { [ "$1" = "$2" ]; }

# present := whether a hidraw node with HID_UNIQ $1 exists and udevd has set it up.
station_present() {
    present=
    for uevent in /sys/class/hidraw/*/device/uevent; do
        [ -e "$uevent" ] || continue
        while IFS= read -r line; do
            [ "$line" = "HID_UNIQ=$1" ] || continue
            candidate=${uevent#/sys/class/hidraw/}
            candidate=${candidate%%/*}
            read -r devnum <"/sys/class/hidraw/$candidate/dev"
            [ -e "/run/udev/data/c$devnum" ] && present=yes
        done <"$uevent"
    done
}

# Waits (bounded) until the board on port $1 is present ($2 = yes) or gone ($2 empty).
station_wait_board() {
    tries=0
    station_present "lumarek-board-$1"
    until [ "$present" = "$2" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || return 1
        sleep 0.05
        station_present "lumarek-board-$1"
    done
}

station_lines() { station_count=$(wc -l <"$station_out/log.jsonl" 2>/dev/null || echo 0); }

# Waits (bounded, 120 s) until the log holds $1 lines.
station_wait_lines() {
    tries=0
    station_lines
    until [ "$station_count" -ge "$1" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 1200 ] || return 1
        sleep 0.1
        station_lines
    done
}

station_traced() { grep -c -- "$1" /tmp/station-ports.log; }

station_stage() {
    station_failed=0
    station_out=$results/station
    mkdir -m 0777 "$station_out"
    command -v jq >/dev/null || {
        echo "  FAILED: jq missing (package jq)"
        return 1
    }
    sha256=$(srec_cat "$FIRMWARE" -intel -crop 0x1000 0x8000 -fill 0xFF 0x1000 0x8000 \
        -offset -0x1000 -o - -binary | sha256sum | cut -d' ' -f1)
    sha1=$(srec_cat "$FIRMWARE" -intel -crop 0x1000 0x8000 -fill 0xFF 0x1000 0x8000 \
        -offset -0x1000 -o - -binary | sha1sum | cut -d' ' -f1)

    # The flash stage's device program has left; this one starts with its boards plugged,
    # which are pulled out at once, so that the station meets an empty hub.
    [ -p /run/uhid/ports ] || mkfifo -m 0666 /run/uhid/ports
    chrt -f 10 taskset -c 0 "$DEVICES" --control /run/uhid/ports --boards 5 \
        >/tmp/station-ports.log 2>&1 &
    for port in $station_ports; do
        station_wait_board "$port" yes || {
            echo "  FAILED: the board on $port did not appear"
            return 1
        }
        echo "unplug $port" >/run/uhid/ports
    done
    for port in $station_ports; do
        station_wait_board "$port" "" || {
            echo "  FAILED: the board on $port did not leave"
            return 1
        }
    done
    stamp "station: an empty hub of five ports"

    as_user "$FLASH" station "$FIRMWARE" --vid 1209 --pid 7a31 --count 5 \
        --log "$station_out/log.jsonl" >"$station_out/station.out" 2>"$station_out/station.txt" &
    station_pid=$!
    # The station's start-up scan sees the empty hub before the first board comes.
    sleep 2

    echo "1. three boards plugged in one after another"
    expected=0
    for port in 1-1.5 1-1.4 1-1.3; do
        echo "plug $port" >/run/uhid/ports
        expected=$((expected + 1))
        station_check "$port: its line in the log" station_wait_lines "$expected"
    done
    echo "2. two boards plugged in at once"
    echo "plug 1-1.2" >/run/uhid/ports
    echo "plug 1-1.1" >/run/uhid/ports
    station_check "both lines in the log" station_wait_lines 5

    tries=0
    while kill -0 "$station_pid" 2>/dev/null && [ "$tries" -le 300 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    wait "$station_pid"
    station_status=$?
    stamp "station done ($station_status)"
    station_check "exit status 0 after --count 5 (was $station_status)" \
        station_equal "$station_status" 0
    station_lines
    station_check "five lines in the log (was $station_count)" station_equal "$station_count" 5
    for port in $station_ports; do
        serial=VB00020${port##*.}
        field=$(jq -r --arg port "$port" \
            'select(.port == $port) | [.serial, .firmware_before, .firmware_after, .result] | join(" ")' \
            "$station_out/log.jsonl" 2>/dev/null)
        station_check "$port: one line, $serial 1.6 -> 2.0 ok (was: $field)" \
            station_equal "$field" "$serial 1.6 2.0 ok"
        field=$(jq -r --arg port "$port" 'select(.port == $port) | .image_sha256' \
            "$station_out/log.jsonl" 2>/dev/null)
        station_check "$port: the log's digest is the file's program region image" \
            station_equal "$field" "$sha256"
        station_check "$port: its bootloader written with the 2.0 image, once" station_equal \
            "$(station_traced "port $port: bootloader reset after [1-9][0-9]* program reports, [0-9]* bytes; program region sha1 $sha1 firmware 2.0")" 1
        station_check "$port: the board back with firmware 2.0, once" station_equal \
            "$(station_traced "port $port: the board is back, serial $serial firmware 2.0")" 1
    done
    cp /tmp/station-ports.log "$station_out/ports.log"
    echo "---- what the station printed"
    cat "$station_out/station.txt" "$station_out/station.out"
    echo "---- its log"
    cat "$station_out/log.jsonl"
    echo quit >/run/uhid/ports
    return "$station_failed"
}
