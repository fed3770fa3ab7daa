#!/usr/bin/env bash
# Checks the shipped udev rule the way udev would read it, for systems whose udevadm has no
# "verify": every rule is a list of KEY{attr}OP"value" items that udev knows, matches use
# == or !=, assignments = += -= :=. Then what the rule is for: the file sorts before the
# seat rules (73) that turn the uaccess tag into access, both the bootloader and the board
# (its IDs as in the sample Lumarek.INI) are named with lower-case hex IDs as sysfs shows
# them, each on hidraw and tagged uaccess, and no rule opens a device to everyone.
# Usage: check_udev_rules.sh RULES_FILE SAMPLE_INI
set -uo pipefail

rules=$1
ini=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

match_keys=" ACTION DEVPATH KERNEL KERNELS SUBSYSTEM SUBSYSTEMS DRIVER DRIVERS ATTRS TAGS TAG
    RESULT PROGRAM CONST SYSCTL "
assign_keys=" OWNER GROUP MODE TAG SECLABEL RUN LABEL GOTO IMPORT OPTIONS NAME SYMLINK ENV ATTR
    SYSCTL WAIT_FOR "
either_keys=" ATTR ENV NAME SYMLINK TEST IMPORT "

number=$(basename "$rules" | sed -n 's/^\([0-9][0-9]*\)-.*\.rules$/\1/p')
if [ -z "$number" ]; then
    fail "$(basename "$rules"): a rules file is named NN-name.rules"
elif [ "$number" -ge 73 ]; then
    fail "$(basename "$rules"): numbered $number, after 73-seat-late.rules, so uaccess is never applied"
fi

item_re='^[[:space:],]*([A-Z_]+)(\{[^}]*\})?(==|!=|\+=|-=|:=|=)"(([^"\\]|\\.)*)"'
declare -a device_rules=()
line_no=0
logical=""
while IFS= read -r raw || [ -n "$raw" ]; do
    line_no=$((line_no + 1))
    if [[ $raw == *\\ ]]; then
        logical+="${raw%\\} "
        continue
    fi
    line="$logical$raw"
    logical=""
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue

    rest=$line
    matches=0
    assigns=0
    items=()
    while [[ $rest =~ $item_re ]]; do
        key=${BASH_REMATCH[1]}
        op=${BASH_REMATCH[3]}
        items+=("$key${BASH_REMATCH[2]}$op\"${BASH_REMATCH[4]}\"")
        rest=${rest:${#BASH_REMATCH[0]}}
        if [[ $op == "==" || $op == "!=" ]]; then
            if [[ $match_keys != *" $key "* && $either_keys != *" $key "* ]]; then
                fail "line $line_no: $key cannot be matched"
            fi
            matches=$((matches + 1))
        else
            if [[ $assign_keys != *" $key "* && $either_keys != *" $key "* ]]; then
                fail "line $line_no: $key cannot be assigned"
            fi
            assigns=$((assigns + 1))
        fi
    done
    if [[ -n ${rest//[[:space:],]/} ]]; then
        fail "line $line_no: cannot read '$rest'"
        continue
    fi
    [ "$matches" -gt 0 ] || fail "line $line_no: a rule without a match applies to every device"
    [ "$assigns" -gt 0 ] || fail "line $line_no: a rule without an assignment does nothing"

    for item in "${items[@]}"; do
        case $item in
        MODE*) [[ $item =~ \"0?[0-7]*[2367]\"$ ]] && fail "line $line_no: $item lets every user write the device" ;;
        esac
    done
    joined=" ${items[*]} "
    if [[ $joined == *'ATTRS{idVendor}=='* ]]; then
        [[ $joined == *' SUBSYSTEM=="hidraw" '* ]] || fail "line $line_no: not limited to hidraw"
        [[ $joined == *' TAG+="uaccess" '* ]] || fail "line $line_no: no TAG+=\"uaccess\""
        vid=$(sed -n 's/.*ATTRS{idVendor}=="\([^"]*\)".*/\1/p' <<<"$joined")
        pid=$(sed -n 's/.*ATTRS{idProduct}=="\([^"]*\)".*/\1/p' <<<"$joined")
        [[ $vid =~ ^[0-9a-f]{4}$ && $pid =~ ^[0-9a-f]{4}$ ]] ||
            fail "line $line_no: IDs '$vid:$pid' are not four lower-case hex digits as sysfs shows them"
        device_rules+=("$vid:$pid")
    fi
done <"$rules"

# The IDs of the sample INI, decimal or hex after "$" or "0x", as four lower-case hex digits.
ini_id() {
    local text
    text=$(sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\([^[:space:];]*\).*/\1/Ip" "$ini" | tail -1)
    case $text in
    0x* | 0X*) printf '%04x' "$((16#${text:2}))" ;;
    \$*) printf '%04x' "$((16#${text:1}))" ;;
    *) printf '%04x' "$((10#$text))" ;;
    esac
}
board="$(ini_id 'Vendor ID'):$(ini_id 'Rudu VeDo PID')"

for wanted in "04d8:003c bootloader" "$board board"; do
    id=${wanted% *}
    found=0
    for d in "${device_rules[@]}"; do
        [ "$d" = "$id" ] && found=1
    done
    [ "$found" -eq 1 ] || fail "no rule names the ${wanted#* } ($id)"
done

if [ "$failures" -gt 0 ]; then
    echo "$rules: $failures problem(s)"
    exit 1
fi
echo "$rules: ${#device_rules[@]} device rules, bootloader 04d8:003c and board $board named"
