# Sourced by guest-stage2.sh once the stories have run: lumarek-flash on genuine USB devices,
# as the ordinary user, against three boards, each on a root port of its own (the gadget
# device program with --boards 3: ports 1-1, 2-1, 3-1, serials VB000201 to VB000203). The
# boards restart in the reverse order of their ports, so after a pass they sit on other
# hidraw nodes and come back in another order than they left; only a flasher that follows
# each board by the sysfs name of its USB device passes.
#   0. list: the three boards on 1-1, 2-1, 3-1; enter --port 2-1: its bootloader on 2-1;
#      reset --port 2-1: the board back on 2-1;
#   1. flash --enter --all: every board back with firmware 2.0, each one's own bootloader
#      written with the image;
#   2. the same with the board on 1-1 pulled out in the middle of its pass: that board
#      failed, the other two at 2.0, exit status non-zero;
#   3. flash --enter --port 2-1 with a 2.1 image: that board at 2.1, the other two untouched;
#   4. a reused node: while flash --enter --port P waits for its board to come back, the
#      flasher is held still, the board on the lowest node leaves and board P comes back on
#      that node; once let go, the flasher sees all of it in one scan and must still find
#      board P.
# Each check, the flasher's output and the device program's trace land in $results/flash.
# flash_stage returns the number of failed checks (the runs and checks: flash-common.sh).
# shellcheck shell=sh disable=SC2154 # results, FLASH, DEVICES, FIRMWARE*: guest-stage2.sh
# shellcheck source=../guest/flash-common.sh
. "$results/flash-common.sh"

flash_ports="1-1 2-1 3-1"
flash_ids="--vid 1209 --pid 7a31"

# serial := the serial of the board on port $1.
flash_serial() { serial=VB00020${1%-1}; }

# found := the hidraw node (hidrawN) whose USB device is $1 and has the IDs $2 (vvvv:pppp),
# once udevd has set it up.
flash_node_on() {
    found=
    for node in /sys/class/hidraw/hidraw*; do
        [ -e "$node" ] || continue
        usb=$(readlink -f "$node/device/../..")
        [ "${usb##*/}" = "$1" ] || continue
        read -r vendor <"$usb/idVendor" && read -r product <"$usb/idProduct" || continue
        [ "$vendor:$product" = "$2" ] || continue
        read -r devnum <"$node/dev"
        [ -e "/run/udev/data/c$devnum" ] && found=${node##*/}
    done
}

# Waits (bounded) for the device $2 on port $1; found as above.
flash_wait_on() {
    tries=0
    flash_node_on "$1" "$2"
    until [ -n "$found" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || return 1
        sleep 0.05
        flash_node_on "$1" "$2"
    done
}

# nodes := "1-1=hidrawN ..." once every port's board is present; false after the bound.
flash_wait_for_boards() {
    nodes=
    for port in $flash_ports; do
        flash_wait_on "$port" 1209:7a31 || return 1
        nodes="$nodes $port=$found"
    done
}

# What the test machine has on its USB buses, for the summary.
flash_usb_devices() {
    for usb in /sys/bus/usb/devices/[0-9]*-[0-9]*; do
        case ${usb##*/} in *:*) continue ;; esac
        read -r vendor <"$usb/idVendor"
        read -r product <"$usb/idProduct"
        read -r speed <"$usb/speed"
        serial=$(cat "$usb/serial" 2>/dev/null)
        hidraw=$(ls "$usb"/*/*/hidraw 2>/dev/null | tr '\n' ' ')
        echo "  usb_device ${usb##*/}: $vendor:$product, $speed Mb/s, serial '${serial}', driver $(basename "$(readlink -f "$usb"/*:1.0/driver)"), ${hidraw:-no hidraw}"
    done
}

flash_stage() {
    failed=0
    flash_out=$results/flash
    mkdir -m 0777 "$flash_out"
    sha20=$(flash_image_sha1 "$FIRMWARE")
    sha21=$(flash_image_sha1 "$FIRMWARE_NEXT")

    # The stories' device program leaves with its gadget, so only the three boards remain.
    echo quit >/run/gadget/control
    tries=0
    while [ -e /sys/kernel/config/usb_gadget/lumarek-1-1 ] && [ "$tries" -le 400 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    mkfifo -m 0666 /run/gadget/ports
    QT_LOGGING_RULES="lumarek.gadget.bridge.debug=true" "$DEVICES" --control /run/gadget/ports \
        --boards 3 >/tmp/ports.log 2>&1 &
    if ! flash_wait_for_boards; then
        echo "  FAILED: three boards on ports $flash_ports"
        return 1
    fi
    stamp "three boards ready:$nodes"
    flash_usb_devices >"$results/usb.log"

    echo "0. the ports the flasher reports"
    flash_run list list --json
    flash_json '[.devices[] | "\(.port)=\(.role):\(.serial)"] | sort | join(" ")' list
    check "list: 1-1, 2-1, 3-1 (was: $field)" equal "$field" \
        "1-1=board:VB000201 2-1=board:VB000202 3-1=board:VB000203"
    flash_json '[.devices[] | .device] | join(" ")' list
    check "list: each board on its hidraw node (was: $field)" equal \
        "$(echo "$field" | tr ' ' '\n' | grep -c '^/dev/hidraw[0-9]*$')" 3
    flash_run enter enter --port 2-1 --json
    check "enter --port 2-1: exit status 0 (was $flash_status)" equal "$flash_status" 0
    flash_json .message enter
    check "enter --port 2-1: $field" equal "$field" "Bootloader on port 2-1"
    flash_run list-boot list --json
    flash_json '[.devices[] | "\(.port)=\(.role)"] | sort | join(" ")' list-boot
    check "list: the bootloader on the board's port 2-1 (was: $field)" equal \
        "$field" "1-1=board 2-1=bootloader 3-1=board"
    flash_run reset reset --port 2-1 --json
    check "reset --port 2-1: exit status 0 (was $flash_status)" equal "$flash_status" 0
    check "the board back on 2-1" flash_wait_for_boards
    nodes_before=$nodes

    echo "1. flash --enter --all: three boards to firmware 2.0"
    flash_check_all "$FIRMWARE" "$sha20"
    flash_wait_for_boards
    stamp "boards after the pass:$nodes"
    check "the boards came back on other hidraw nodes (before:$nodes_before, after:$nodes)" \
        test "$nodes" != "$nodes_before"

    echo "2. the same with the board on 1-1 pulled out in the middle of its pass"
    flash_check_pulled "$FIRMWARE" 1-1 /run/gadget/ports
    echo "plug 1-1" >/run/gadget/ports
    check "the pulled board plugged in again" flash_wait_for_boards

    echo "3. flash --enter --port 2-1 with firmware 2.1: the other two untouched"
    flash_check_one 2-1 "$FIRMWARE_NEXT" "$sha21"

    flash_reused_node
    echo quit >/run/gadget/ports
    return "$failed"
}

# 4.: the board on the lowest node (low) leaves, and the board being flashed (back) comes back
# on that node, while the flasher sees nothing; let go, it must take the node for board back.
flash_reused_node() {
    flash_wait_for_boards
    low='' back=''
    for entry in $nodes; do
        [ "${entry#*=}" = hidraw0 ] && low=${entry%=*}
    done
    for port in 1-1 2-1; do
        [ "$port" != "$low" ] && [ -z "$back" ] && back=$port
    done
    echo "4. a reused node: $low leaves hidraw0, $back comes back on it (nodes:$nodes)"
    if [ -z "$low" ]; then
        check "a board on hidraw0" false
        return
    fi
    flash_mark
    stamp "lumarek-flash flash --enter --port $back (held still while its board returns)"
    # shellcheck disable=SC2086 # flash_ids holds separate words
    as_user "$FLASH" flash "$FIRMWARE" --enter --port "$back" --timeout 60 --json $flash_ids \
        >"$flash_out/reused.out" 2>"$flash_out/reused.txt" &
    flasher=$!
    tries=0
    until [ "$(flash_traced "port $back: bootloader reset after")" = 1 ] ||
        ! kill -0 "$flasher" 2>/dev/null || [ "$tries" -gt 2400 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    # The flasher (setpriv's child, or setpriv itself once it has executed it).
    held=$(pgrep -f "lumarek-flash flash" | head -1)
    kill -STOP "$held" 2>/dev/null
    echo "unplug $low" >/run/gadget/ports
    flash_wait_on "$back" 1209:7a31
    came_back_on=$found
    sleep 1
    kill -CONT "$held" 2>/dev/null
    wait "$flasher"
    flash_status=$?
    flash_record reused "flash --enter --port $back (held still while its board returned)"
    check "$back came back on the node $low left (was: ${came_back_on:-none})" \
        equal "$came_back_on" hidraw0
    check "exit status 0 (was $flash_status)" equal "$flash_status" 0
    flash_json '[.port, .firmware_after, .result] | join(" ")' reused
    check "$back: back with firmware 2.0 and found on its port (was: $field)" \
        equal "$field" "$back 2.0 ok"
    echo "plug $low" >/run/gadget/ports
    flash_wait_for_boards
}
