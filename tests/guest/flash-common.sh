# Sourced in the test machine by either guest's lumarek-flash stage: running the flasher as
# the user, the steps both stages take on three boards, and checking what the flasher and
# the device program say. The stage sets flash_out (the results folder), flash_ids (the IDs
# given to every run) and flash_ports (its boards' ports), defines flash_serial PORT
# (serial := the serial of the board there), and keeps the device program's trace in
# /tmp/ports.log. Checks: check and equal (stage2-common.sh).
# shellcheck shell=sh disable=SC2154,SC2034 # flash_*, serial: the stage's; field: its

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
    flash_record "$name" "$*"
}

# Keeps the status of the run $1 (its arguments $2) and adds its output to output.txt.
flash_record() {
    echo "$flash_status" >"$flash_out/$1.status"
    {
        echo "---- lumarek-flash $2 $flash_ids: exit status $flash_status"
        cat "$flash_out/$1.txt" "$flash_out/$1.out"
    } >>"$flash_out/output.txt"
}

# field := a jq expression over the result $2.out
flash_json() { field=$(jq -r "$1" "$flash_out/$2.out" 2>/dev/null); }
# field := one field ($2) of the --all result ($3) board on port $1.
flash_board() {
    field=$(jq -r --arg port "$1" ".boards[] | select(.port == \$port) | $2" \
        "$flash_out/$3.out" 2>/dev/null)
}

# The bootloader on port $1 written once since the mark with the image whose program region
# has the SHA-1 $2 and whose version is $3.
flash_written_once() {
    equal "$(flash_traced "port $1: bootloader reset after [1-9][0-9]* program reports, [0-9]* bytes; program region sha1 $2 firmware $3")" 1
}

# 1.: flash --enter --all with the image $1 on the boards of flash_ports, each of which
# (serial: flash_serial, the stage's) must come back from 1.6 to 2.0, its own bootloader
# written with the image (SHA-1 $2) once.
flash_check_all() {
    flash_mark
    flash_run all flash "$1" --enter --all --json
    check "exit status 0 (was $flash_status)" equal "$flash_status" 0
    check "three boards in the result" \
        equal "$(jq '.boards | length' "$flash_out/all.out" 2>/dev/null)" 3
    for port in $flash_ports; do
        flash_serial "$port"
        flash_board "$port" '[.serial, .firmware_before, .firmware_after, .result] | join(" ")' all
        check "$port: $serial 1.6 -> 2.0 ok (was: $field)" equal "$field" "$serial 1.6 2.0 ok"
        check "$port: its own bootloader written with the 2.0 image, once" \
            flash_written_once "$port" "$2" 2.0
        check "$port: the board back with firmware 2.0" equal \
            "$(flash_traced "port $port: the board is back, serial $serial firmware 2.0")" 1
    done
}

# 3.: flash --enter --port $1 with the 2.1 image $2 (SHA-1 $3): that board from 2.0 to 2.1,
# nothing sent to the boards on the other ports of flash_ports.
flash_check_one() {
    flash_mark
    flash_run one flash "$2" --enter --port "$1" --json
    check "exit status 0 (was $flash_status)" equal "$flash_status" 0
    flash_serial "$1"
    flash_json '[.port, .serial, .firmware_before, .firmware_after, .result] | join(" ")' one
    check "$1: $serial 2.0 -> 2.1 ok (was: $field)" equal "$field" "$1 $serial 2.0 2.1 ok"
    check "$1: its bootloader written with the 2.1 image, once" flash_written_once "$1" "$3" 2.1
    for port in $flash_ports; do
        [ "$port" = "$1" ] && continue
        check "$port: nothing sent to its bootloader, firmware unchanged" equal \
            "$(flash_traced "port $port:")" 0
    done
}

# 2.: flash --enter --all with the image $1 while the board on port $2 is pulled out (by the
# device program's FIFO $3) in the middle of its pass: that board failed, the others at 2.0,
# the exit status non-zero.
flash_check_pulled() {
    flash_mark
    echo "pull $2 60" >"$3"
    flash_run pulled flash "$1" --enter --all --json
    check "exit status non-zero (was $flash_status)" test "$flash_status" != 0
    flash_serial "$2"
    flash_board "$2" '[.serial, .result] | join(" ")' pulled
    check "$2: $serial device-fault (was: $field)" equal "$field" "$serial device-fault"
    check "$2: pulled out in the middle of the pass" equal \
        "$(flash_traced "port $2: pulled out during the firmware pass")" 1
    for port in $flash_ports; do
        [ "$port" = "$2" ] && continue
        flash_serial "$port"
        flash_board "$port" '[.serial, .firmware_after, .result] | join(" ")' pulled
        check "$port: $serial 2.0 ok (was: $field)" equal "$field" "$serial 2.0 ok"
    done
}
