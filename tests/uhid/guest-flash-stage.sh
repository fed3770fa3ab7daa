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
# flash_stage returns the number of failed checks (the runs and checks: flash-common.sh).
# shellcheck shell=sh disable=SC2154 # results, FLASH, DEVICES, FIRMWARE*: guest-stage2.sh
# shellcheck source=../guest/flash-common.sh
. "$results/flash-common.sh"

flash_ports="1-1.1 1-1.2 1-1.3"
flash_ids="--vid 1209 --pid 7a31"

# serial := the serial of the board on port $1.
flash_serial() { serial=VB00020${1##*.}; }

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

flash_stage() {
    failed=0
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
    flash_check_all "$FIRMWARE" "$sha20"
    flash_wait_for_boards
    stamp "boards after the pass:$nodes"
    check "the boards came back on other hidraw nodes (before:$nodes_before)" \
        test "$nodes" != "$nodes_before"

    echo "2. the same with the board on 1-1.1 pulled out in the middle of its pass"
    flash_check_pulled "$FIRMWARE" 1-1.1 /run/uhid/ports
    flash_board 1-1.1 .message pulled
    check "1-1.1: a message says what happened (was: $field)" test -n "$field" -a \
        "$field" != null
    for port in 1-1.2 1-1.3; do
        check "$port: its own bootloader written with the 2.0 image, once" \
            flash_written_once "$port" "$sha20" 2.0
    done
    echo "plug 1-1.1" >/run/uhid/ports
    check "the pulled board plugged in again" flash_wait_for_boards

    echo "3. flash --enter --port 1-1.2 with firmware 2.1: the other two untouched"
    flash_check_one 1-1.2 "$FIRMWARE_NEXT" "$sha21"
    flash_run list-after list
    echo quit >/run/uhid/ports
    return "$failed"
}
