#!/usr/bin/env bash
# Screenshots of the firmware upgrade window under Xvfb, after "Verify passed!" and after
# Device Info, taken while the program's real windows run against the virtual bench.
# Usage: scripts/screenshots.sh [build-dir]   (pictures land in screenshots/)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_app
mkdir -p screenshots
LUMAREK_SCREENSHOT_DIR="$PWD/screenshots" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/tests/test_app" --gtest_filter='UpgradeScreenshots.*'
ls -1 screenshots/upgrade-*.png
