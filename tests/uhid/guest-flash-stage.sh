# Sourced by guest-stage2.sh once the stories have passed: lumarek-flash on the real HID path,
# as the ordinary user, against three boards on three USB ports of their own (a second device
# program, --boards 3: ports 1-1.1 to 1-1.3, serials VB000201 to VB000203). The boards restart
# in the reverse order of their ports, so after a pass they sit on other hidraw nodes and come
# back in another order than they left; only a flasher that follows each board by its port
# passes.
#   1. flash --enter --all: every board back with firmware 2.0, each board's own bootloader
#      written with the image;
#   2. the same with the board on 1-1.1 pulled out in the middle of its pass: that board
#      failed, the other two at 2.0, exit status non-zero;
#   3. flash --enter --port 1-1.2 with a 2.1 image: that board at 2.1, the other two untouched.
# Each check, the flasher's output and the device program's trace land in $results/flash.
# flash_stage returns the number of failed checks.
# shellcheck shell=sh disable=SC2154 # results, FLASH, DEVICES, FIRMWARE*: guest-stage2.sh

flash_ports="1-1.1 1-1.2 1-1.3"
flash_ids="--vid 1209 --pid 7a31"

flash_check() {
    description=$1
    shift
    if "$@"; then
        echo "  ok: $description"
    else
        echo "  FAILED: $description"
        flash_failed=$((flash_failed + 1))
    fi
}

# found := the hidraw node (hidrawN) whose HID_UNIQ is $1, once udevd has set it up.
flash_node_of() {
    found=
    for uevent in /sys/class/hidraw/*/device/uevent; do
        [ -e "$uevent" ] || continue
        while IFS= read -r line; do
            [ "$line" = "HID_UNIQ=$1" ] || continue
            candidate=${uevent#/sys/class/hidraw/}
            candidate=${candidate%%/*}
            read -r devnum <"/sys/class/hidraw/$candidate/dev"
            [ -e "/run/udev/data/c$devnum" ] && found=$candidate
        done <"$uevent"
    done
}

# nodes := "1-1.1=hidrawN ..." once every port's board is present; false after the bound.
flash_wait_for_boards() {
    nodes=
    for port in $flash_ports; do
        tries=0
        flash_node_of "lumarek-board-$port"
        until [ -n "$found" ]; do
            tries=$((tries + 1))
            [ "$tries" -le 600 ] || return 1
            sleep 0.05
            flash_node_of "lumarek-board-$port"
        done
        nodes="$nodes $port=$found"
    done
}

flash_mark() { flash_mark_line=$(wc -l </tmp/ports.log); }
# What the device program traced since the mark.
flash_trace() { tail -n +$((flash_mark_line + 1)) /tmp/ports.log; }
flash_traced() { flash_trace | grep -c -- "$1"; }

# The program region of the bootloader once $1 is flashed: the image, blank elsewhere.
flash_image_sha1() {
    srec_cat "$1" -intel -crop 0x1000 0x8000 -fill 0xFF 0x1000 0x8000 -offset -0x1000 \
        -o - -binary | sha1sum | cut -d' ' -f1
}

# Runs lumarek-flash as the user; name.out (stdout), name.txt (stderr), name.status.
flash_run() {
    name=$1
    shift
    stamp "lumarek-flash $*"
    # shellcheck disable=SC2086 # flash_ids holds separate words
    as_user "$FLASH" "$@" $flash_ids >"$flash_out/$name.out" 2>"$flash_out/$name.txt"
    flash_status=$?
    echo "$flash_status" >"$flash_out/$name.status"
    {
        echo "---- lumarek-flash $* $flash_ids: exit status $flash_status"
        cat "$flash_out/$name.txt" "$flash_out/$name.out"
    } >>"$flash_out/output.txt"
}

# field := one field of the --all result's board on port $1.
flash_board() {
    field=$(jq -r --arg port "$1" ".boards[] | select(.port == \$port) | $2" \
        "$flash_out/$3.out" 2>/dev/null)
}

flash_equal() { [ "$1" = "$2" ]; }

flash_stage() {
    flash_failed=0
    flash_out=$results/flash
    mkdir -m 0777 "$flash_out"
    command -v jq >/dev/null || {
        echo "  FAILED: jq missing (package jq)"
        return 1
    }
    sha20=$(flash_image_sha1 "$FIRMWARE")
    sha21=$(flash_image_sha1 "$FIRMWARE_NEXT")

    # The stories' device program leaves with its devices, so only the three boards remain.
    echo quit >/run/uhid/control
    tries=0
    for node in /sys/class/hidraw/*; do
        while [ -e "$node" ] && [ "$tries" -le 400 ]; do
            tries=$((tries + 1))
            sleep 0.05
        done
    done
    mkfifo -m 0666 /run/uhid/ports
    # Same priority and processor as the first device program, for the same reason.
    chrt -f 10 taskset -c 0 "$DEVICES" --control /run/uhid/ports --boards 3 >/tmp/ports.log 2>&1 &
    if ! flash_wait_for_boards; then
        echo "  FAILED: three boards on ports $flash_ports"
        return 1
    fi
    stamp "three boards ready:$nodes"
    nodes_before=$nodes
    flash_run list-before list

    echo "1. flash --enter --all: three boards to firmware 2.0"
    flash_mark
    flash_run all flash "$FIRMWARE" --enter --all --json
    flash_check "exit status 0 (was $flash_status)" flash_equal "$flash_status" 0
    flash_check "three boards in the result" \
        flash_equal "$(jq '.boards | length' "$flash_out/all.out" 2>/dev/null)" 3
    for port in $flash_ports; do
        serial=VB00020${port##*.}
        flash_board "$port" '[.serial, .firmware_before, .firmware_after, .result] | join(" ")' all
        flash_check "$port: $serial 1.6 -> 2.0 ok (was: $field)" flash_equal "$field" \
            "$serial 1.6 2.0 ok"
        flash_check "$port: its own bootloader written with the 2.0 image, once" flash_equal \
            "$(flash_traced "port $port: bootloader reset after [1-9][0-9]* program reports, [0-9]* bytes; program region sha1 $sha20 firmware 2.0")" 1
        flash_check "$port: the board back with firmware 2.0" flash_equal \
            "$(flash_traced "port $port: the board is back, serial $serial firmware 2.0")" 1
    done
    flash_wait_for_boards
    stamp "boards after the pass:$nodes"
    flash_check "the boards came back on other hidraw nodes (before:$nodes_before)" \
        test "$nodes" != "$nodes_before"

    echo "2. the same with the board on 1-1.1 pulled out in the middle of its pass"
    flash_mark
    echo "pull 1-1.1 60" >/run/uhid/ports
    flash_run pulled flash "$FIRMWARE" --enter --all --json
    flash_check "exit status non-zero (was $flash_status)" test "$flash_status" != 0
    flash_board 1-1.1 '[.serial, .result] | join(" ")' pulled
    flash_check "1-1.1: VB000201 device-fault (was: $field)" flash_equal "$field" \
        "VB000201 device-fault"
    flash_board 1-1.1 .message pulled
    flash_check "1-1.1: a message says what happened (was: $field)" test -n "$field" -a \
        "$field" != null
    flash_check "1-1.1: pulled out in the middle of the pass" flash_equal \
        "$(flash_traced "port 1-1.1: pulled out during the firmware pass")" 1
    for port in 1-1.2 1-1.3; do
        flash_board "$port" '[.serial, .firmware_after, .result] | join(" ")' pulled
        flash_check "$port: VB00020${port##*.} 2.0 ok (was: $field)" flash_equal "$field" \
            "VB00020${port##*.} 2.0 ok"
        flash_check "$port: its own bootloader written with the 2.0 image, once" flash_equal \
            "$(flash_traced "port $port: bootloader reset after [1-9][0-9]* program reports, [0-9]* bytes; program region sha1 $sha20 firmware 2.0")" 1
    done
    echo "plug 1-1.1" >/run/uhid/ports
    flash_check "the pulled board plugged in again" flash_wait_for_boards

    echo "3. flash --enter --port 1-1.2 with firmware 2.1: the other two untouched"
    flash_mark
    flash_run one flash "$FIRMWARE_NEXT" --enter --port 1-1.2 --json
    flash_check "exit status 0 (was $flash_status)" flash_equal "$flash_status" 0
    field=$(jq -r '[.port, .serial, .firmware_before, .firmware_after, .result] | join(" ")' \
        "$flash_out/one.out" 2>/dev/null)
    flash_check "1-1.2: VB000202 2.0 -> 2.1 ok (was: $field)" flash_equal "$field" \
        "1-1.2 VB000202 2.0 2.1 ok"
    flash_check "1-1.2: its bootloader written with the 2.1 image, once" flash_equal \
        "$(flash_traced "port 1-1.2: bootloader reset after [1-9][0-9]* program reports, [0-9]* bytes; program region sha1 $sha21 firmware 2.1")" 1
    for port in 1-1.1 1-1.3; do
        flash_check "$port: nothing sent to its bootloader, firmware unchanged" flash_equal \
            "$(flash_traced "port $port:")" 0
    done
    flash_run list-after list
    echo quit >/run/uhid/ports
    return "$flash_failed"
}
