#!/usr/bin/env bash
# Validates a metainfo file with appstreamcli, offline. The program has no homepage of its own
# yet: AppStream 1.0 (Debian 13) warns about a missing one (url-homepage-missing), and that
# warning alone is taken as a remark; AppStream 0.16 (Debian 12) knows no such check.
# Usage: validate_metainfo.sh FILE
set -uo pipefail
out=$(appstreamcli validate --no-net --override=url-homepage-missing=info "$1" 2>&1)
status=$?
if grep -q "is not recognized" <<<"$out"; then
    out=$(appstreamcli validate --no-net "$1" 2>&1)
    status=$?
fi
printf '%s\n' "$out"
exit "$status"
