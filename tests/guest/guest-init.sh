#!/bin/busybox sh
# First stage in the test machine (the initramfs's /init): load the drivers, mount the host's
# root read-only over 9p with fresh /run, /tmp and /dev, and switch to it, so that the host's
# binaries and libraries run unchanged.
/bin/busybox --install -s /bin
export PATH=/bin

fail() {
    echo "guest-init: $*"
    poweroff -f
}

mkdir -p /proc /sys /dev /newroot
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules/order); do
    insmod "/modules/$module.ko" || fail "insmod $module"
done

opts=trans=virtio,version=9p2000.L,msize=512000
# The host's root does not change under the guest: caching it saves most of the 9p traffic
# of loading programs and libraries.
mount -t 9p -o "$opts,ro,cache=loose" hostroot /newroot || fail "cannot mount the host's root"
mount -t tmpfs -o mode=0755 tmpfs /newroot/run
# A fresh /tmp hides the host's: keep the host's folders there (a build under /tmp, say)
# reachable, read-only like the rest of the host.
mkdir /newroot/run/hosttmp
mount -o bind /newroot/tmp /newroot/run/hosttmp
mount -t tmpfs -o mode=1777 tmpfs /newroot/tmp
for dir in /newroot/run/hosttmp/*/; do
    [ -d "$dir" ] || continue
    name=$(basename "$dir")
    mkdir -p "/newroot/tmp/$name"
    mount -o bind "$dir" "/newroot/tmp/$name"
done
mkdir /newroot/run/programs
mount -t 9p -o "$opts,ro,cache=loose" programs /newroot/run/programs ||
    fail "cannot mount the programs share"
mkdir /newroot/run/results
mount -t 9p -o "$opts" results /newroot/run/results || fail "cannot mount the results share"
mount -o move /dev /newroot/dev
mkdir -p /newroot/dev/shm /newroot/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -o move /proc /newroot/proc
mount -o move /sys /newroot/sys
# switch_root, not chroot: udevadm settle does nothing inside a chroot.
exec switch_root /newroot /bin/sh /run/results/stage2.sh
