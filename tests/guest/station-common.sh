# Sourced in the test machine by either guest's station stage: the steps and checks of
# lumarek-flash station on the real HID path, as the ordinary user, with a production log.
# The guest's own stage says how its boards come and go, by defining:
#   station_present PORT      present := yes when the board on PORT is there and set up
#   station_serial PORT       serial := the serial of the board on PORT
# and by setting station_control (the device program's FIFO) and station_trace (its trace).
# Each check, the station's output and log and the device program's trace land in
# $results/station.
# shellcheck shell=sh disable=SC2154 # results, FLASH, FIRMWARE: guest-stage2.sh

# Waits (bounded) until the board on port $1 is present ($2 = yes) or gone ($2 empty).
station_wait_board() {
    tries=0
    station_present "$1"
    until [ "$present" = "$2" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || return 1
        sleep 0.05
        station_present "$1"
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

station_traced() { grep -c -- "$1" "$station_trace"; }

# The program region's image once the file is written: the file, blank where it has none.
station_image() {
    srec_cat "$FIRMWARE" -intel -crop 0x1000 0x8000 -fill 0xFF 0x1000 0x8000 \
        -offset -0x1000 -o - -binary
}

# Prepares the results folder and the digests; false (with the reason) when jq is missing.
station_begin() {
    failed=0
    station_out=$results/station
    station_expected=0
    mkdir -m 0777 "$station_out"
    command -v jq >/dev/null || {
        echo "  FAILED: jq missing (package jq)"
        return 1
    }
    sha256=$(station_image | sha256sum | cut -d' ' -f1)
    sha1=$(station_image | sha1sum | cut -d' ' -f1)
}

# Pulls out every board on the ports $@, which the device program started plugged in, so that
# the station meets empty ports; false (with the reason) when one does not come or go.
station_empty_ports() {
    for port in "$@"; do
        station_wait_board "$port" yes || {
            echo "  FAILED: the board on $port did not appear"
            return 1
        }
        echo "unplug $port" >"$station_control"
    done
    for port in "$@"; do
        station_wait_board "$port" "" || {
            echo "  FAILED: the board on $port did not leave"
            return 1
        }
    done
}

# Starts the station as the user until $1 boards have finished.
station_start() {
    station_total=$1
    as_user "$FLASH" station "$FIRMWARE" --vid 1209 --pid 7a31 --count "$station_total" \
        --log "$station_out/log.jsonl" >"$station_out/station.out" 2>"$station_out/station.txt" &
    station_pid=$!
    # The station's start-up scan sees the empty ports before the first board comes.
    sleep 2
}

# Plugs the boards on the ports $@ in one after another, each once the one before has its
# line in the log.
station_plug_one_by_one() {
    for port in "$@"; do
        echo "plug $port" >"$station_control"
        station_expected=$((station_expected + 1))
        check "$port: its line in the log" station_wait_lines "$station_expected"
    done
}

# Plugs the boards on the ports $@ in at once.
station_plug_at_once() {
    for port in "$@"; do
        echo "plug $port" >"$station_control"
    done
    station_expected=$((station_expected + $#))
    check "all $# lines in the log" station_wait_lines "$station_expected"
}

# Waits (bounded) for the station's end, then checks its status and the log's length.
station_end() {
    tries=0
    while kill -0 "$station_pid" 2>/dev/null && [ "$tries" -le 300 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    wait "$station_pid"
    station_status=$?
    stamp "station done ($station_status)"
    check "exit status 0 after --count $station_total (was $station_status)" \
        equal "$station_status" 0
    station_lines
    check "$station_total lines in the log (was $station_count)" \
        equal "$station_count" "$station_total"
}

# The board on port $1: one log line per arrival, flashed once per arrival and back with
# firmware 2.0 as often; $2... are the firmware versions it had before each arrival's pass.
station_check_port() {
    port=$1
    shift
    station_serial "$port"
    expected='' arrivals=0
    for before in "$@"; do
        expected="$expected${expected:+ / }$serial $before 2.0 ok"
        arrivals=$((arrivals + 1))
    done
    field=$(jq -r --arg port "$port" \
        'select(.port == $port) | [.serial, .firmware_before, .firmware_after, .result] | join(" ")' \
        "$station_out/log.jsonl" 2>/dev/null | sed ':a; N; s,\n, / ,; ba')
    check "$port: $arrivals line(s), $expected (was: $field)" \
        equal "$field" "$expected"
    field=$(jq -r --arg port "$port" 'select(.port == $port) | .image_sha256' \
        "$station_out/log.jsonl" 2>/dev/null | sort -u)
    check "$port: the log's digest is the file's program region image" \
        equal "$field" "$sha256"
    check "$port: its bootloader written with the 2.0 image, $arrivals time(s)" \
        equal "$(station_traced "port $port: bootloader reset after [1-9][0-9]* program reports, [0-9]* bytes; program region sha1 $sha1 firmware 2.0")" "$arrivals"
    check "$port: the board back with firmware 2.0, $arrivals time(s)" equal \
        "$(station_traced "port $port: the board is back, serial $serial firmware 2.0")" "$arrivals"
}

# Keeps the trace and shows what the station printed and logged.
station_report() {
    cp "$station_trace" "$station_out/ports.log"
    echo "---- what the station printed"
    cat "$station_out/station.txt" "$station_out/station.out"
    echo "---- its log"
    cat "$station_out/log.jsonl"
}
