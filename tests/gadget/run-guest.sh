#!/usr/bin/env bash
# Runs the real USB path inside a Debian kernel under QEMU (software emulation): the board
# and its bootloader are genuine USB HID devices, configfs HID gadgets on the emulated
# host/device controller pairs of dummy_hcd, which the guest's own usbhid and hidraw drivers
# enumerate with USB parents. The host's root is shared read-only over 9p and udevd runs in
# the guest. As an ordinary user, the user's stories then run on the program's windows and
# lumarek-flash flashes three boards on the ports 1-1, 2-1 and 3-1 (guest-flash-stage.sh),
# then runs as a flashing station on them (guest-station-stage.sh).
# What the guest wrote is copied to the results folder, with a summary.
#
#   run-guest.sh --devices PROGRAM --scenarios PROGRAM --flash PROGRAM --firmware HEX_FILE
#                --firmware-next HEX_FILE --cache DIR --results DIR
#
# Needs qemu-system-x86, busybox-static, udev, jq and srecord; the kernel package is fetched
# with apt-get download into the cache once. Exits 77 (skipped) when any of them cannot be
# had, unless LUMAREK_GADGET_REQUIRED=1 (CI), and non-zero on any failure or time-out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
devices='' scenarios='' flash='' firmware='' firmware_next='' cache='' results=''
while [ $# -gt 0 ]; do
    case $1 in
    --devices) devices=$2; shift 2 ;;
    --scenarios) scenarios=$2; shift 2 ;;
    --flash) flash=$2; shift 2 ;;
    --firmware) firmware=$2; shift 2 ;;
    --firmware-next) firmware_next=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[ -n "$devices" ] && [ -n "$scenarios" ] && [ -n "$flash" ] && [ -n "$firmware" ] &&
    [ -n "$firmware_next" ] && [ -n "$cache" ] && [ -n "$results" ] || {
    echo "usage: $0 --devices PROGRAM --scenarios PROGRAM --flash PROGRAM" \
        "--firmware HEX_FILE --firmware-next HEX_FILE --cache DIR --results DIR" >&2
    exit 2
}

required_variable=LUMAREK_GADGET_REQUIRED
# shellcheck source=../guest/run-common.sh
. "$here/../guest/run-common.sh"
guest_need_tools
command -v jq >/dev/null || skip "jq missing (package jq)"
command -v srec_cat >/dev/null || skip "srec_cat missing (package srecord)"
for file in "$firmware" "$firmware_next"; do
    [ -f "$file" ] || skip "$file missing"
done

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
kernel_dir=$cache/kernel

# shellcheck source=../guest/kernel.sh
. "$here/../guest/kernel.sh"
# The kernel and the modules of 9p, virtio, USB (host, gadget, dummy_hcd), configfs and HID.
guest_kernel drivers/hid drivers/usb drivers/virtio fs/configfs net/9p fs/9p fs/netfs fs/fscache
guest_index_modules
# What mounting the host's root needs goes into the initramfs; the USB and HID stacks are
# loaded by the second stage, which gives dummy_hcd its parameters.
for module in virtio_pci 9pnet_virtio 9p; do
    place "$module" || skip "the kernel package lacks $module"
done
boot_order=("${order[@]}")
order=()
for module in usbcore dummy_hcd configfs libcomposite usb_f_hid hid usbhid hid_generic; do
    place "$module" || skip "the kernel package lacks $module"
done
usb_order=("${order[@]}")

run=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/results"
guest_initramfs "$here/../guest/guest-init.sh" "${boot_order[@]}"

# The guest's ordinary user reads these from their own share, never through the build's or
# the source's path, whose folders it may not be allowed to enter.
mkdir -m 0755 "$run/programs" "$run/programs/modules"
install -m 0755 "$scenarios" "$run/programs/uhid_road_scenarios"
install -m 0755 "$flash" "$run/programs/lumarek-flash"
install -m 0644 "$here/../guest/guest-fonts.conf" "$run/programs/fonts.conf"
install -m 0644 "$firmware" "$run/programs/firmware.hex"
install -m 0644 "$firmware_next" "$run/programs/firmware-next.hex"
for name in "${usb_order[@]}"; do
    cp "${module_file[$name]}" "$run/programs/modules/$name.ko"
done
printf '%s\n' "${usb_order[@]}" >"$run/programs/modules/order"

cp "$here/guest-stage2.sh" "$run/results/stage2.sh"
cp "$here/guest-flash-stage.sh" "$run/results/flash-stage.sh"
cp "$here/guest-station-stage.sh" "$run/results/station-stage.sh"
cp "$here"/../guest/{stage2,flash,station}-common.sh "$run/results/"
{
    printf 'DEVICES=%q\n' "$(realpath "$devices")"
    printf 'SCENARIOS=%q\n' /run/programs/uhid_road_scenarios
    printf 'FONTS=%q\n' /run/programs/fonts.conf
    printf 'FIRMWARE=%q\n' /run/programs/firmware.hex
    printf 'FIRMWARE_NEXT=%q\n' /run/programs/firmware-next.hex
    printf 'FLASH=%q\n' /run/programs/lumarek-flash
    printf 'MODULES=%q\n' /run/programs/modules
    printf 'ASAN_OPTIONS=%q\n' "${ASAN_OPTIONS:-}"
    printf 'UBSAN_OPTIONS=%q\n' "${UBSAN_OPTIONS:-}"
} >"$run/results/run.env"
chmod 0777 "$run/results"

echo "booting the test machine after $(elapsed) (USB modules: ${usb_order[*]})"
guest_boot 480

guest_keep_results scenarios.log devices.log console.log dmesg.log scenarios flash.log \
    ports.log flash usb.log station.log station

status=$(cat "$run/results/status" 2>/dev/null || echo none)
[ "$qemu_status" = 124 ] && echo "TIME-OUT: the test machine did not finish"
if [ "$status" != 0 ]; then
    echo "---- device program ----"
    tail -n 60 "$results/devices.log" 2>/dev/null || true
    echo "---- guest console ----"
    tail -n 60 "$results/console.log" 2>/dev/null || true
fi
{
    echo "---- USB devices in the test machine ----"
    cat "$results/usb.log" 2>/dev/null || echo "(none recorded)"
    echo "---- the user's stories on genuine USB devices ----"
    grep -E '^\[ *(OK|FAILED|PASSED|SKIPPED) *\]|^\[==========\]' "$results/scenarios.log" \
        2>/dev/null || echo "(no output)"
    echo "---- lumarek-flash on the ports 1-1, 2-1, 3-1 ----"
    cat "$results/flash.log" 2>/dev/null || echo "(no output)"
    echo "---- lumarek-flash station: 1-1, 2-1, 3-1 plugged in one by one, 1-1 and 2-1 again at once ----"
    cat "$results/station.log" 2>/dev/null || echo "(no output)"
    grep '^stage2:' "$results/console.log" 2>/dev/null || true
    echo "results: $results (what lumarek-flash printed: flash/output.txt; the boards' trace: ports.log)"
    echo "finished after $(elapsed): qemu exit $qemu_status, tests exit $status"
} | tee "$results/summary.txt"
[ "$status" = 0 ]
