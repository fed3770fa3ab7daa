#!/usr/bin/env bash
# Builds lumarek and starts it on the virtual board. Without a display it runs under Xvfb for
# a while and leaves a screenshot in screenshots/main-window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target lumarek
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/bin/lumarek --virtual-board
fi
mkdir -p screenshots
seconds=${DEMO_SECONDS:-8}
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
    cd build/bin
    ./lumarek --virtual-board & pid=\$!
    sleep $seconds
    import -window root '$PWD/screenshots/main-window.png'
    kill \$pid; wait \$pid 2>/dev/null || true
"
echo "No display: ran under Xvfb for ${seconds}s; screenshot in screenshots/main-window.png"
echo "Log: build/bin/LogFile-DareRoZI.txt"
