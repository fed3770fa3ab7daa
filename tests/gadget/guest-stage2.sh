#!/bin/sh
# Second stage in the test machine, on the host's root: udevd, the USB host and gadget
# stacks (dummy_hcd with three controller pairs, full speed), the gadget device program with
# the stories' board on the first port, then, as an ordinary user, the user's stories on the
# program's windows, lumarek-flash against three boards on three ports
# (guest-flash-stage.sh), and lumarek-flash station on the same ports (guest-station-stage.sh). The exit status lands in /run/results/status; the machine then
# powers off.
results=/run/results
. "$results/run.env"
export PATH=/usr/sbin:/usr/bin:/sbin:/bin ASAN_OPTIONS UBSAN_OPTIONS

# shellcheck source=../guest/stage2-common.sh
. "$results/stage2-common.sh"

stamp "root switched"
for module in $(cat "$MODULES/order"); do
    args=
    # Three controllers, each a full-speed root port: what a board's USB device runs at.
    [ "$module" = dummy_hcd ] && args="num=3 is_high_speed=0"
    # shellcheck disable=SC2086 # args holds separate words
    /bin/busybox insmod "$MODULES/$module.ko" $args || { stamp "insmod $module failed"; finish 93; }
done
mount -t configfs none /sys/kernel/config 2>/dev/null || [ -d /sys/kernel/config/usb_gadget ] ||
    finish 94
start_udevd
stamp "udevd ready, USB device controllers: $(ls /sys/class/udc | tr '\n' ' ')"

mkdir -p /run/gadget
mkfifo -m 0666 /run/gadget/control
QT_LOGGING_RULES="lumarek.gadget*.debug=true" "$DEVICES" --control /run/gadget/control --stories \
    > /tmp/devices.log 2>&1 &

mkdir -m 0700 /tmp/runtime && chown 65534:65534 /tmp/runtime
as_user() {
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME=/tmp XDG_RUNTIME_DIR=/tmp/runtime LUMAREK_UHID_CONTROL=/run/gadget/control "$@"
}

# The user's stories (handshake, chargers, the firmware road to 2.0 and back); the one with
# a stranger device coming and going is the uhid test's, which can make any number of them.
mkdir -m 0777 /run/scenarios
(cd /run/scenarios && as_user QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE="$FONTS" \
    LUMAREK_SAMPLE_FIRMWARE="$FIRMWARE" LUMAREK_SCENARIO_RESULTS=/run/scenarios \
    GTEST_FAIL_FAST=1 "$SCENARIOS" --gtest_filter='RoadScenario.*-*AMouse*') \
    > "$results/scenarios.log" 2>&1
status=$?
stamp "scenarios done ($status)"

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
