#!/usr/bin/env bash
# The installed product, as a user gets it: installs the build into a temporary prefix,
# checks that every installed file is one the README lists and every listed file is
# installed, checks the desktop entry, the metainfo and the manual page, then starts the
# installed program on the virtual board with a fresh home folder and waits until the board
# is connected: its reply to the API level request, the last step of the handshake, and a
# status reply of the poll that follows, show up in the log file. Started from a terminal the
# log lies in the working folder; started as the desktop entry says, in the state folder.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/log_shows_connected.sh"

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
readme=$source/README.md
app_id=io.github.lumarek.Lumarek
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# The README lists the installed files, relative to the prefix, between two markers; one
# {a,b,...} group in a line stands for one file per alternative.
listed=()
while read -r path _; do
    if [[ $path =~ ^(.*)\{([^}]*)\}(.*)$ ]]; then
        IFS=, read -ra alternatives <<<"${BASH_REMATCH[2]}"
        for a in "${alternatives[@]}"; do
            listed+=("${BASH_REMATCH[1]}$a${BASH_REMATCH[3]}")
        done
    else
        listed+=("$path")
    fi
done < <(sed -n '/<!-- installed files -->/,/<!-- \/installed files -->/p' "$readme" |
    grep -v -e '^<!--' -e '^```' -e '^[[:space:]]*$')
[ ${#listed[@]} -gt 0 ] || fail "README lists no installed files"

for path in "${listed[@]}"; do
    [ -f "$prefix/$path" ] || fail "README lists $path, which is not installed"
done
while read -r installed; do
    rel=${installed#"$prefix"/}
    printf '%s\n' "${listed[@]}" | grep -qxF "$rel" || fail "$rel is installed but not in the README"
done < <(find "$prefix" -type f -o -type l)

[ -x "$prefix/bin/lumarek" ] || fail "bin/lumarek is not executable"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    bash "$(dirname "$0")/validate_metainfo.sh" "$prefix/share/metainfo/$app_id.metainfo.xml" \
        >"$tmp/as.log" 2>&1 ||
        { cat "$tmp/as.log"; fail "metainfo"; }
fi
if command -v groff >/dev/null; then
    for page in lumarek lumarek-flash; do
        warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z -Tutf8 2>&1)
        [ -z "$warnings" ] || fail "manual page $page.1: $warnings"
    done
fi
bash -n "$prefix/share/bash-completion/completions/lumarek-flash" || fail "bash completion"
# The installed flasher finds the virtual board with the IDs of the user's new settings.
env HOME="$tmp/flash-home" XDG_CONFIG_HOME="$tmp/flash-config" \
    "$prefix/bin/lumarek-flash" list --virtual-board >"$tmp/flash.out" 2>&1 &&
    grep -q 'VB000121' "$tmp/flash.out" ||
    { cat "$tmp/flash.out"; fail "the installed lumarek-flash does not list the virtual board"; }
grep -q '^Icon=io.github.lumarek.Lumarek$' "$prefix/share/applications/$app_id.desktop" ||
    fail "the desktop entry does not name the installed icon"

# Starts COMMAND in FOLDER as a user whose home is $home, waits until LOG shows the virtual
# board connected, then ends the program.  Usage: run_until_connected LOG FOLDER COMMAND...
run_until_connected() {
    local log=$1 folder=$2
    shift 2
    (cd "$folder" && exec env HOME="$home" XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen \
        "$@") >"$tmp/program.out" 2>&1 &
    pid=$!
    local deadline=$((SECONDS + 120))
    until log_shows_connected "$log"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "program ended with status $? before the board was connected:"
            cat "$tmp/program.out"
            pid=
            break
        fi
        if [ $SECONDS -ge $deadline ]; then
            echo "program output:"
            cat "$tmp/program.out"
            break
        fi
        sleep 0.2
    done
    log_shows_connected "$log" || fail "$* did not connect to the virtual board within 120 s"
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        pid=
    fi
}

# First start of the installed copy, as a new user, from a terminal, on the virtual board.
home=$tmp/home
config=$tmp/config
run=$tmp/run
mkdir -p "$home" "$run"
find "$prefix" | sort >"$tmp/before-run"
run_until_connected "$run/LogFile-DareRoZI.txt" "$run" "$prefix/bin/lumarek" --virtual-board

for f in LogFile-DareRoZI.txt DataFile-DareRoZI.txt; do
    head -c 17 "$run/$f" 2>/dev/null | grep -q '^Program Start on ' ||
        fail "$f in the working folder does not begin with its start line"
done
user_ini=$config/lumarek/Lumarek.INI
if [ -f "$user_ini" ]; then
    cmp -s "$user_ini" "$prefix/share/lumarek/Lumarek.INI" ||
        fail "the user's Lumarek.INI is not a copy of the sample"
else
    fail "no Lumarek.INI in the user's configuration folder ($user_ini)"
fi
# Started from the menu as a launcher does (the entry's Exec line, found on PATH, in the home
# folder, XDG_STATE_HOME unset): the files go to ~/.local/state/lumarek, none loose in home.
desktop=$prefix/share/applications/$app_id.desktop
[ "$(grep -c '^Exec=' "$desktop")" = "$(grep -c '^Exec=lumarek --from-menu\b' "$desktop")" ] ||
    fail "an Exec line of the desktop entry lacks --from-menu"
menu_exec=$(sed -n '/^\[Desktop Action virtual-board\]/,/^\[/s/^Exec=//p' "$desktop" |
    sed 's/ %[a-zA-Z]//g')
read -ra menu_command <<<"$menu_exec"
state=$home/.local/state/lumarek
run_until_connected "$state/LogFile-DareRoZI.txt" "$home" \
    env -u XDG_STATE_HOME PATH="$prefix/bin:$PATH" "${menu_command[@]}"
for f in LogFile-DareRoZI.txt DataFile-DareRoZI.txt; do
    head -c 17 "$state/$f" 2>/dev/null | grep -q '^Program Start on ' ||
        fail "started from the menu, $f in $state does not begin with its start line"
    [ ! -e "$home/$f" ] || fail "started from the menu, $f was written loose into the home folder"
done

find "$prefix" | sort >"$tmp/after-run"
extra=$(comm -13 "$tmp/before-run" "$tmp/after-run")
[ -z "$extra" ] || fail "the program wrote into its installed tree: $extra"
stray=$(find "$home" -name Lumarek.INI)
[ -z "$stray" ] || fail "a settings file outside the configuration folder: $stray"

if [ "$failures" -gt 0 ]; then
    echo "$failures problem(s)"
    exit 1
fi
echo "installed ${#listed[@]} files as the README lists; the installed program connected to" \
    "the virtual board, started from a terminal and from the menu"
