# Sourced by either test machine's run-guest.sh (bash): what both do alike around their own
# kernel modules and stages. Before sourcing, required_variable names the variable with which
# CI makes a missing piece a failure instead of a skip (LUMAREK_UHID_REQUIRED, ...).
# shellcheck shell=bash disable=SC2154,SC2034 # required_variable, run, kernel_dir, results,
# qemu_status: the caller's

skip() {
    if [ "${!required_variable:-0}" = 1 ]; then
        echo "FAILED: $* ($required_variable=1)"
        exit 1
    fi
    echo "SKIPPED: $*"
    exit 77
}

started=$(date +%s%N)
elapsed() {
    local tenths=$((($(date +%s%N) - started) / 100000000))
    echo "$((tenths / 10)).$((tenths % 10)) s"
}

# What every test machine needs on the host; skips when one is missing.
guest_need_tools() {
    command -v qemu-system-x86_64 >/dev/null ||
        skip "qemu-system-x86_64 missing (package qemu-system-x86)"
    [ -x /bin/busybox ] && ! ldd /bin/busybox >/dev/null 2>&1 ||
        skip "no static /bin/busybox (package busybox-static)"
    [ -x /lib/systemd/systemd-udevd ] || skip "systemd-udevd missing (package udev)"
    command -v setpriv >/dev/null || skip "setpriv missing (package util-linux)"
}

# $run/initramfs.gz: busybox, the first stage $1 as init, and the module files $2... (the
# caller's module_file by name), loaded in that order.
guest_initramfs() {
    local init=$1 name
    shift
    mkdir -p "$run/initramfs/bin" "$run/initramfs/modules"
    cp /bin/busybox "$run/initramfs/bin/busybox"
    install -m 0755 "$init" "$run/initramfs/init"
    for name in "$@"; do
        cp "${module_file[$name]}" "$run/initramfs/modules/$name.ko"
    done
    printf '%s\n' "$@" >"$run/initramfs/modules/order"
    (cd "$run/initramfs" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1 >"$run/initramfs.gz")
}

# Boots the test machine for at most $1 seconds, the host's root shared read-only, the
# folders $run/programs (read-only) and $run/results beside it; qemu_status := QEMU's exit.
guest_boot() {
    local bios=()
    [ -f /usr/share/qemu/qboot.rom ] && bios=(-bios /usr/share/qemu/qboot.rom)
    qemu_status=0
    timeout -k 5 "$1" qemu-system-x86_64 -accel tcg -M pc -cpu max -smp 2 -m 1024 \
        -nodefaults -display none -no-reboot -nic none "${bios[@]}" \
        -serial "file:$run/results/console.log" \
        -kernel "$kernel_dir/kernel" -initrd "$run/initramfs.gz" \
        -append "console=ttyS0 quiet panic=-1 no_timer_check" \
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
        -virtfs "local,path=$run/programs,mount_tag=programs,security_model=none,readonly=on" \
        -virtfs "local,path=$run/results,mount_tag=results,security_model=none" \
        </dev/null || qemu_status=$?
}

# What the guest wrote ($@, those it made), kept in a fresh $results where the build is.
guest_keep_results() {
    local item
    rm -rf "$results" && mkdir -p "$results"
    results=$(cd "$results" && pwd)
    for item in "$@"; do
        [ -e "$run/results/$item" ] && cp -r "$run/results/$item" "$results/"
    done
    return 0
}
