# Sourced by either test machine's second stage (on the host's root, as root): how a stage
# stamps its progress, starts udevd, checks, and ends the machine with its status. finish
# copies the guest's own logs to the results share and powers off.
# shellcheck shell=sh disable=SC2154,SC2034 # results: the stage's; failed: its count

finish() {
    dmesg > "$results/dmesg.log" 2>&1
    cp /tmp/devices.log "$results/devices.log" 2>/dev/null
    cp /tmp/ports.log "$results/ports.log" 2>/dev/null
    [ -d /run/scenarios ] && cp -r /run/scenarios "$results/"
    echo "stage2: finished with status $1"
    echo "$1" > "$results/status"
    sync
    /bin/busybox poweroff -f
}

stamp() { echo "stage2: $(cut -d' ' -f1 /proc/uptime) s: $*"; }

# udevd runs one rule: what the shipped rule's uaccess tag gives the seat's user on a
# desktop, for any user here (the test machine has no logind seat). The host's own rules
# would only slow the emulated machine. Only devices made from here on matter, so no
# trigger of what the kernel already has.
start_udevd() {
    mount -t tmpfs -o mode=0755 tmpfs /usr/lib/udev/rules.d
    [ -d /etc/udev/rules.d ] && mount -t tmpfs -o mode=0755 tmpfs /etc/udev/rules.d
    echo 'SUBSYSTEM=="hidraw", MODE="0666"' > /usr/lib/udev/rules.d/70-lumarek-test.rules
    /lib/systemd/systemd-udevd --daemon || finish 90
}

# Runs the check "$2..." named $1 and says ok or FAILED; failed counts the failures of the
# stage, which sets it to 0 first.
check() {
    description=$1
    shift
    if "$@"; then
        echo "  ok: $description"
    else
        echo "  FAILED: $description"
        failed=$((failed + 1))
    fi
}

equal() { [ "$1" = "$2" ]; }
