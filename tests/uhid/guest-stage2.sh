#!/bin/sh
# Second stage in the test machine, on the host's root: udevd, the device program with the
# locked board, then, as an ordinary user, the controller tests (stopping at the first
# failure: the later cases build on the same devices) and, when they pass, the user's stories
# on the program's windows and lumarek-flash against three boards (guest-flash-stage.sh). Their exit status lands in /run/results/status; the machine then
# powers off.
results=/run/results
. "$results/run.env"
export PATH=/usr/sbin:/usr/bin:/sbin:/bin ASAN_OPTIONS UBSAN_OPTIONS

# shellcheck source=../guest/stage2-common.sh
. "$results/stage2-common.sh"

stamp "root switched"
start_udevd
stamp "udevd ready"

mkdir -p /run/uhid
mkfifo -m 0666 /run/uhid/control
# uhid keeps at most 32 output reports for the device and drops the rest, where a real
# board's endpoint makes the host's write wait. The device program therefore runs at
# real-time priority on the processor the programs under test run on: each write hands over
# to it at once, as the endpoint's flow control would. Its trace goes to the guest's memory,
# never to a write on the share that could hold it up.
# shellcheck disable=SC2086 # DEVICE_FLAGS holds separate words
QT_LOGGING_RULES="lumarek.sim.*.debug=true" chrt -f 10 taskset -c 0 \
    "$DEVICES" --control /run/uhid/control --plug denied $DEVICE_FLAGS > /tmp/devices.log 2>&1 &

# Shell built-ins only while waiting: every program started costs time in an emulated machine.
find_locked_node() {
    for uevent in /sys/class/hidraw/*/device/uevent; do
        [ -e "$uevent" ] || continue
        while IFS= read -r line; do
            if [ "$line" = HID_UNIQ=lumarek-denied ]; then
                node=${uevent#/sys/class/hidraw/}
                node=${node%%/*}
            fi
        done <"$uevent"
    done
}
node=
tries=0
until [ -n "$node" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 400 ] || finish 91
    find_locked_node
    [ -n "$node" ] || sleep 0.05
done
# Locked only once udevd has set the node up, or udevd would set the mode again.
read -r devnum <"/sys/class/hidraw/$node/dev"
until [ -e "/run/udev/data/c$devnum" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 400 ] || finish 92
    sleep 0.05
done
chmod 000 "/dev/$node"
stamp "devices ready, /dev/$node locked"

mkdir -m 0700 /tmp/runtime && chown 65534:65534 /tmp/runtime
as_user() {
    taskset -c 0 setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME=/tmp XDG_RUNTIME_DIR=/tmp/runtime LUMAREK_UHID_CONTROL=/run/uhid/control "$@"
}

as_user LUMAREK_UHID_LOCKED_NODE="/dev/$node" QT_LOGGING_RULES="lumarek.hid.debug=true" \
    GTEST_FAIL_FAST=1 "$TEST" > "$results/test.log" 2>&1
status=$?
stamp "controller tests done ($status)"
[ "$status" = 0 ] || finish "$status"

# The program's windows meet only the board and its bootloader, as on a desk.
echo "unplug denied" > /run/uhid/control
# The stories write into the guest's own memory, copied to the results share at the end: on a
# share served by an unprivileged QEMU, what the user creates belongs to the host's user, and
# the user may then not write into a folder it has just made.
mkdir -m 0777 /run/scenarios
(cd /run/scenarios && as_user QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE="$FONTS" \
    ${FIRMWARE:+LUMAREK_SAMPLE_FIRMWARE="$FIRMWARE"} \
    LUMAREK_SCENARIO_RESULTS=/run/scenarios GTEST_FAIL_FAST=1 "$SCENARIOS") \
    > "$results/scenarios.log" 2>&1
status=$?
stamp "scenarios done ($status)"
if [ -z "$FLASH" ]; then
    stamp "no lumarek-flash in this build: its stage is left out"
    finish "$status"
fi
# Its own devices and program: it runs whatever the stories gave.
. "$results/flash-stage.sh"
flash_stage >"$results/flash.log" 2>&1
flash_status=$?
stamp "lumarek-flash stage done ($flash_status checks failed)"
. "$results/station-stage.sh"
station_stage >"$results/station.log" 2>&1
station_status=$?
stamp "lumarek-flash station stage done ($station_status checks failed)"
[ "$status" = 0 ] || finish "$status"
finish "$((flash_status + station_status))"
