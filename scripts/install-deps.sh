#!/usr/bin/env bash
# Installs the Debian packages that building, testing, running and packaging lumarek need, when
# missing: cpack's dpkg-shlibdeps step needs file; the Wayland test needs weston and qt6-wayland;
# man-db reads the installed manual page (a minimal Debian has no man); the test machine's
# kernel modules come xz-compressed from Debian 13 on. Every name is one that Debian 12 and 13
# both have, without a version: libclang-rt-dev is the sanitizer and fuzzer runtime of the
# release's default clang. The AT-SPI and notification tests need a session bus, the AT-SPI
# registry, pyatspi and xwininfo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libhidapi-dev libudev-dev libsimpleini-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    srecord xvfb xauth fonts-liberation2 imagemagick librsvg2-bin
    clang libclang-rt-dev
    qemu-system-x86 busybox-static udev jq xz-utils
    file weston qt6-wayland man-db
    dbus at-spi2-core python3-pyatspi python3-dbus python3-gi x11-utils
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
# After sudo, which would not pass it on.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
