#!/usr/bin/env bash
# A test program that lists its tests prints nothing else: nothing on stderr while it starts
# and ends (a GUI test program's font database reads its configuration as it ends).
# Usage: ends_quietly.sh PROGRAM
set -uo pipefail
# The runtime folder and the UTF-8 locale a desktop session has, without which Qt warns.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
errors=$(LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$runtime "$1" --gtest_list_tests 2>&1 >/dev/null)
status=$?
if [ "$status" != 0 ] || [ -n "$errors" ]; then
    printf '%s\n' "$errors"
    echo "FAIL: $1 --gtest_list_tests ended with status $status and the output above on stderr"
    exit 1
fi
echo "$1 lists its tests and ends quietly"
