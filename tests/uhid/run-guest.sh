#!/usr/bin/env bash
# Runs the real HID path inside a Debian kernel under QEMU (software emulation): the host's
# root is shared read-only over 9p, udevd runs in the guest, the device program presents the
# virtual bench's board and bootloader through /dev/uhid, and, as an ordinary user, the test
# program drives the hidapi + udev controller against them, then the scenario program runs
# the user's stories on the program's windows. What the guest wrote (test output, the device
# program's trace, each scenario's folder with the program's log file) is copied to the
# results folder. What the ordinary user runs is copied into a folder shared on its own, so
# the build may lie below a folder that user may not enter (a private home folder, 0700).
# With --flash, lumarek-flash then flashes three boards on three ports of a second device
# program (guest-flash-stage.sh), with the firmware and the next firmware given.
#
#   run-guest.sh --devices PROGRAM --test PROGRAM --scenarios PROGRAM --cache DIR
#                --results DIR [--firmware HEX_FILE] [--keep-report-id]
#                [--flash PROGRAM --firmware-next HEX_FILE]
#
# Needs qemu-system-x86, busybox-static and udev; the kernel package is fetched with
# apt-get download into the cache once. Exits 77 (skipped) when any of them cannot be had,
# non-zero on any failure or time-out. --keep-report-id makes the device program mishandle
# the report ID, to see the tests fail. --firmware names the HEX file the upgrade story
# flashes (else the scenario program's own default, which must then be readable by anyone).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
devices='' test_program='' scenarios='' cache='' results='' device_flags='' firmware=''
flash='' firmware_next=''
while [ $# -gt 0 ]; do
    case $1 in
    --devices) devices=$2; shift 2 ;;
    --test) test_program=$2; shift 2 ;;
    --scenarios) scenarios=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --firmware) firmware=$2; shift 2 ;;
    --keep-report-id) device_flags=--keep-report-id; shift ;;
    --flash) flash=$2; shift 2 ;;
    --firmware-next) firmware_next=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -n "$devices" ] && [ -n "$test_program" ] && [ -n "$scenarios" ] && [ -n "$cache" ] &&
    [ -n "$results" ] || {
    echo "usage: $0 --devices PROGRAM --test PROGRAM --scenarios PROGRAM --cache DIR" \
        "--results DIR [--firmware HEX_FILE] [--keep-report-id]" \
        "[--flash PROGRAM --firmware-next HEX_FILE]" >&2
    exit 2
}

# CI sets LUMAREK_UHID_REQUIRED=1: there a missing piece is a failure, not a skip.
required_variable=LUMAREK_UHID_REQUIRED
# shellcheck source=../guest/run-common.sh
. "$here/../guest/run-common.sh"
guest_need_tools
if [ -n "$flash" ]; then
    command -v jq >/dev/null || skip "jq missing (package jq)"
    command -v srec_cat >/dev/null || skip "srec_cat missing (package srecord)"
fi

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
kernel_dir=$cache/kernel

# shellcheck source=../guest/kernel.sh
. "$here/../guest/kernel.sh"
# The kernel and its 9p, virtio and HID modules.
guest_kernel drivers/hid drivers/virtio net/9p fs/9p fs/netfs fs/fscache
guest_index_modules
for module in virtio_pci 9pnet_virtio 9p uhid hid_generic; do
    place "$module" || skip "the kernel package lacks $module"
done

run=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/results"
guest_initramfs "$here/../guest/guest-init.sh" "${order[@]}"

# The guest's ordinary user reads these from their own share, never through the build's or
# the source's path, whose folders it may not be allowed to enter. The device program runs as
# root and stays where it is.
mkdir -m 0755 "$run/programs"
install -m 0755 "$test_program" "$run/programs/uhid_road_test"
install -m 0755 "$scenarios" "$run/programs/uhid_road_scenarios"
install -m 0644 "$here/../guest/guest-fonts.conf" "$run/programs/fonts.conf"
[ -z "$firmware" ] || install -m 0644 "$firmware" "$run/programs/firmware.hex"
if [ -n "$flash" ]; then
    install -m 0755 "$flash" "$run/programs/lumarek-flash"
    install -m 0644 "$firmware_next" "$run/programs/firmware-next.hex"
fi

cp "$here/guest-stage2.sh" "$run/results/stage2.sh"
cp "$here/guest-flash-stage.sh" "$run/results/flash-stage.sh"
cp "$here/guest-station-stage.sh" "$run/results/station-stage.sh"
cp "$here"/../guest/{stage2,flash,station}-common.sh "$run/results/"
{
    printf 'DEVICES=%q\n' "$(realpath "$devices")"
    printf 'TEST=%q\n' /run/programs/uhid_road_test
    printf 'SCENARIOS=%q\n' /run/programs/uhid_road_scenarios
    printf 'FONTS=%q\n' /run/programs/fonts.conf
    printf 'FIRMWARE=%q\n' "${firmware:+/run/programs/firmware.hex}"
    printf 'DEVICE_FLAGS=%q\n' "$device_flags"
    printf 'FLASH=%q\n' "${flash:+/run/programs/lumarek-flash}"
    printf 'FIRMWARE_NEXT=%q\n' "${flash:+/run/programs/firmware-next.hex}"
    # A sanitizer build's options reach the programs in the guest too.
    printf 'ASAN_OPTIONS=%q\n' "${ASAN_OPTIONS:-}"
    printf 'UBSAN_OPTIONS=%q\n' "${UBSAN_OPTIONS:-}"
} >"$run/results/run.env"
chmod 0777 "$run/results"

echo "booting the test machine after $(elapsed) (modules: ${order[*]})"
guest_boot 420

# What the guest wrote, kept where the build is.
guest_keep_results test.log scenarios.log devices.log console.log dmesg.log scenarios \
    flash.log ports.log flash station.log station

status=$(cat "$run/results/status" 2>/dev/null || echo none)
[ "$qemu_status" = 124 ] && echo "TIME-OUT: the test machine did not finish"
echo "---- controller tests (in the guest) ----"
cat "$results/test.log" 2>/dev/null || echo "(no output)"
if [ -f "$results/scenarios.log" ]; then
    echo "---- scenarios on the program's windows (in the guest) ----"
    cat "$results/scenarios.log"
fi
if [ -f "$results/flash.log" ]; then
    echo "---- lumarek-flash, three boards on three ports (in the guest) ----"
    cat "$results/flash.log"
fi
if [ "$status" != 0 ]; then
    echo "---- device program ----"
    tail -n 80 "$results/devices.log" 2>/dev/null || true
    echo "---- guest console ----"
    tail -n 60 "$results/console.log" 2>/dev/null || true
fi
# The firmware versions a log's queue dumps show in the board's firmware-version replies
# (FF FF F4 02 major minor FE).
reported_versions() {
    LC_ALL=C grep -aoE 'F4@. -02@. -[0-9A-F]{2}@. -[0-9A-F]{2}@' "$1" |
        LC_ALL=C sed -E 's/.*-([0-9A-F]{2})@. -([0-9A-F]{2})@$/\1 \2/' |
        while read -r major minor; do printf ' %d.%d' "0x$major" "0x$minor"; done
}
{
    grep '^stage2:' "$results/console.log" 2>/dev/null || true
    echo "results and the program's log files: $results"
    for log in "$results"/scenarios/*/LogFile-DareRoZI.txt; do
        [ -f "$log" ] || continue
        echo "  ${log#"$results"/}: $(grep -c '^RxHeadPtr=' "$log") queue dumps," \
            "firmware reported:$(reported_versions "$log")"
    done
    if [ -f "$results/station.log" ]; then
        echo "lumarek-flash station, five boards plugged in one by one and two at once:"
        cat "$results/station.log"
    fi
    if [ -f "$results/flash.log" ]; then
        echo "lumarek-flash, three boards on three ports:"
        cat "$results/flash.log"
        echo "what lumarek-flash printed:"
        cat "$results/flash/output.txt" 2>/dev/null
        echo "the device program's trace of the three boards:"
        cat "$results/ports.log" 2>/dev/null
    fi
    echo "finished after $(elapsed): qemu exit $qemu_status, tests exit $status"
} | tee "$results/summary.txt"
[ "$status" = 0 ]
