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

# The parts of the kernel package the test machine loads, below lib/modules/VERSION/kernel.
kernel_module_folders=(drivers/hid drivers/virtio net/9p fs/9p fs/netfs fs/fscache)

# Unpacks the kernel image and those module folders of the package $1 into $2: boot/vmlinuz-*
# and modules/, the modules uncompressed. The package puts its modules under lib/modules
# (Debian 12) or usr/lib/modules (merged /usr, Debian 13), compressed or not.
unpack_kernel() {
    local package=$1 root=$2 patterns=('./boot/vmlinuz-*' '*/modules/*/modules.builtin') folder
    for folder in "${kernel_module_folders[@]}"; do
        patterns+=("*/modules/*/kernel/$folder")
    done
    mkdir -p "$root"
    dpkg-deb --fsys-tarfile "$package" | tar -x -C "$root" --wildcards "${patterns[@]}" \
        2>/dev/null || true
    ls "$root"/boot/vmlinuz-* >/dev/null 2>&1 || return 1
    local modules
    modules=$(ls -d "$root"/usr/lib/modules/* "$root"/lib/modules/* 2>/dev/null | head -1)
    [ -n "$modules" ] || return 1
    mv "$modules" "$root/modules" || return 1
    # busybox's insmod takes plain .ko files only.
    find "$root/modules" -name '*.ko.xz' -exec xz -d {} + &&
        find "$root/modules" -name '*.ko.zst' -exec zstd -q -d --rm {} + &&
        find "$root/modules" -name '*.ko.gz' -exec gzip -d {} +
}

# The kernel, its 9p, virtio and HID modules: unpacked from the package, never installed.
fetch_kernel() {
    local package work
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    if [ -z "$package" ]; then
        apt-get update -qq >/dev/null 2>&1 || true
        package=$(apt-cache depends linux-image-amd64 2>/dev/null |
            awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    fi
    [ -n "$package" ] || return 1
    work=$(mktemp -d "$cache/fetch.XXXXXX")
    if ! (cd "$work" && apt-get download "$package" >/dev/null 2>&1); then
        apt-get update -qq >/dev/null 2>&1 || true
        (cd "$work" && apt-get download "$package" >/dev/null 2>&1) || { rm -rf "$work"; return 1; }
    fi
    unpack_kernel "$work"/*.deb "$work/root" || { rm -rf "$work"; return 1; }
    local vmlinuz offset
    vmlinuz=$(ls "$work"/root/boot/vmlinuz-* | head -1)
    rm -rf "$kernel_dir" && mkdir -p "$kernel_dir"
    mv "$work"/root/modules "$kernel_dir/modules"
    # QEMU boots the ELF kernel inside the compressed image directly, which saves seconds.
    offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1 || true)
    if [ -n "$offset" ]; then
        # xz stops with an error at the data after the stream; what it wrote is whole.
        tail -c +$((offset + 1)) "$vmlinuz" | xz -dc >"$kernel_dir/vmlinux.part" 2>/dev/null || true
        if head -c 4 "$kernel_dir/vmlinux.part" | grep -q ELF; then
            mv "$kernel_dir/vmlinux.part" "$kernel_dir/kernel"
        fi
    fi
    rm -f "$kernel_dir/vmlinux.part"
    [ -f "$kernel_dir/kernel" ] || cp "$vmlinuz" "$kernel_dir/kernel"
    rm -rf "$work"
    touch "$kernel_dir/ready"
}

exec 9>"$cache/.lock"
flock 9
if [ ! -f "$kernel_dir/ready" ]; then
    echo "fetching the kernel package ..."
    fetch_kernel || skip "the kernel package (linux-image-amd64) cannot be fetched"
    echo "kernel ready after $(elapsed)"
fi

# The module files in load order, dependencies first (the package has no modules.dep).
declare -A module_file
while IFS= read -r file; do
    name=${file##*/}
    name=${name%.ko}
    module_file[${name//-/_}]=$file
done < <(find "$kernel_dir/modules" -name '*.ko')
# Built into the kernel (virtio_pci in Debian 13's): nothing to load.
declare -A placed
while IFS= read -r file; do
    name=${file##*/}
    name=${name%.ko}
    placed[${name//-/_}]=1
done <"$kernel_dir/modules/modules.builtin"
order=()
place() {
    local name=${1//-/_} dep
    [ -n "${placed[$name]:-}" ] && return 0
    [ -n "${module_file[$name]:-}" ] || { echo "module $name not in the kernel package" >&2; return 1; }
    for dep in $(tr '\0' '\n' <"${module_file[$name]}" | sed -n 's/^depends=//p' | tr ',' ' '); do
        place "$dep"
    done
    placed[$name]=1
    order+=("$name")
}
for module in virtio_pci 9pnet_virtio 9p uhid hid_generic; do
    place "$module"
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
