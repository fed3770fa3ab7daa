#!/usr/bin/env bash
# The README as a newcomer meets it on a fresh Debian: a minimal root made with debootstrap
# (compiler, cmake, git, sudo and nothing else), this clone's HEAD cloned into the private
# home folder (0700) of an ordinary user there, the README's test command run as that user
# (the test machine's test included and required), then the README's install section as it
# stands in the README: the .deb built and installed with apt. Then, as that user: the
# installed program on the virtual board until the board is connected, its manual page, the
# package's dependencies and lintian.
# Usage: .ci/newcomer.sh [SUITE]   (default trixie, Debian 13; bookworm is Debian 12)
# Runs as root. The root is removed at the end unless LUMAREK_KEEP_ROOT=1.
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:-trixie}
user=newbie
source_repo=$(pwd)
started=$SECONDS
stamp() { echo "[$suite $((SECONDS - started)) s] $*"; }

if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi
# The same mirror as this machine's, for the other release.
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null ||
    true)
host_suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

root=$(mktemp -d "/tmp/lumarek-$suite-XXXXXX")
chmod 0755 "$root"
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
    if [ "${LUMAREK_KEEP_ROOT:-0}" = 1 ]; then
        echo "root kept at $root"
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT

stamp "debootstrap $suite into $root"
if ! debootstrap --variant=minbase \
    --include=build-essential,cmake,git,ca-certificates,sudo,procps,adduser \
    "$suite" "$root" ${mirror:+"$mirror"} >"$root.debootstrap.log" 2>&1; then
    tail -n 30 "$root.debootstrap.log"
    exit 1
fi
rm -f "$root.debootstrap.log"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed "s/$host_suite/$suite/g" /etc/apt/sources.list.d/debian.sources \
        >"$root/etc/apt/sources.list.d/debian.sources"
    rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# sudo looks the machine's name up, as an installed system's /etc/hosts lets it.
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$root/etc/hosts"
# The newcomer answers apt's question with yes; here nobody is at the terminal.
echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90assume-yes"
for dir in proc sys dev dev/pts; do
    mount --bind "/$dir" "$root/$dir"
    mounted+=("$root/$dir")
done

# An ordinary user who may use sudo, as on a desktop; adduser makes the home folder 0700.
chroot "$root" adduser --quiet --disabled-password --gecos '' "$user"
chroot "$root" chmod 0700 "/home/$user"
echo "$user ALL=(ALL) NOPASSWD:ALL" >"$root/etc/sudoers.d/$user"
git clone -q "$source_repo" "$root/home/$user/lumarek"
chroot "$root" chown -R "$user:" "/home/$user/lumarek"
stamp "Debian $(cat "$root/etc/debian_version"), user $user, home $(stat -c %a "$root/home/$user")"

as_user() {
    chroot "$root" su - "$user" -c "cd lumarek && $1" </dev/null
}

stamp "the README's test command: bash scripts/test.sh"
# The test machine's tests are required, and so is whatever the caller requires besides.
required="LUMAREK_UHID_REQUIRED=1 $(env | grep -E '^LUMAREK_[A-Z_]+_REQUIRED=[01]$' | tr '\n' ' ' || true)"
test_status=0
as_user "$required bash scripts/test.sh" 2>&1 | tee "$root.test.log" || test_status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$root.test.log" || echo "no test summary")
rm -f "$root.test.log"
stamp "test command: $summary (exit $test_status)"
[ "$test_status" = 0 ] || exit 1
as_user "tail -n 1 build/uhid-results/summary.txt"

# The README's install section, its first sh block after the heading, as written there.
install_section=$(sed -n '/^### The Debian package/,/^```$/p' README.md | sed '1,/^```sh$/d;/^```$/d')
stamp "the README's install section:"
printf '%s\n' "$install_section"
as_user "set -euxo pipefail; $install_section"
stamp "installed"

as_user '
    set -euo pipefail
    echo "lumarek is $(command -v lumarek), lumarek-flash is $(command -v lumarek-flash)"
    man lumarek | sed -n "1,6p"
    deb=$(ls build/lumarek_*.deb)
    echo "Depends: $(dpkg-deb --field "$deb" Depends)"
    echo "Recommends: $(dpkg-deb --field "$deb" Recommends)"
    bash scripts/install-deps.sh lintian desktop-file-utils appstream >/dev/null
    lintian --fail-on error "$deb"
    echo "lintian --fail-on error: passed"
    # The packaging tests once more, now with the desktop entry and metainfo validators.
    ctest --test-dir build -R "^packaging" --output-on-failure | grep -E "tests passed|Failed"
    . tests/packaging/log_shows_connected.sh
    run=$(mktemp -d)
    (cd "$run" && exec env QT_QPA_PLATFORM=offscreen lumarek --virtual-board) >"$run/out" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        log_shows_connected "$run/LogFile-DareRoZI.txt" && break
        sleep 0.2
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    log_shows_connected "$run/LogFile-DareRoZI.txt" || { cat "$run/out"; exit 1; }
    echo "the installed lumarek connected to the virtual board"
'
stamp "done: $summary"
