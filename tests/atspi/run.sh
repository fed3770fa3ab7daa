#!/usr/bin/env bash
# Runs an AT-SPI check of the program in a private session bus. Without the packages it needs,
# the check is skipped (exit 77), unless LUMAREK_ATSPI_REQUIRED is set, as in CI: then it fails.
# Usage: run.sh SCRIPT PROGRAM RESULTS_FOLDER
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$1
shift

missing=()
for tool in dbus-run-session Xvfb xwininfo; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=("at-spi2-core")
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=("python3-pyatspi")
if [ ${#missing[@]} -gt 0 ]; then
    echo "AT-SPI check not run: missing ${missing[*]} (scripts/install-deps.sh installs them)"
    [ -n "${LUMAREK_ATSPI_REQUIRED:-}" ] && { echo "LUMAREK_ATSPI_REQUIRED is set: failing"; exit 1; }
    exit 77
fi

export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
exec dbus-run-session -- /usr/bin/python3 -u "$here/$script" "$@"
