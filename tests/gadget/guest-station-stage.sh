# Sourced by guest-stage2.sh after the lumarek-flash stage (whose flash_node_on it uses):
# lumarek-flash station on genuine USB devices, as the ordinary user, with a production log
# (the steps and checks: station-common.sh). A device program of its own holds three boards
# on the root ports 1-1, 2-1, 3-1 (serials VB000201 to VB000203), all pulled out (their
# controllers unbound) before the station starts. Then the three are plugged in one after
# another (each once the one before has its log line), and the boards on 1-1 and 2-1 are
# pulled out and plugged in again at once. Each arrival must be flashed once and come back
# with firmware 2.0, with one log line on its USB parent's port whose image digest is that of
# the file's program region; the board on 3-1 stays plugged throughout, so a second pass
# would show. station_stage returns the number of failed checks.
# shellcheck shell=sh disable=SC2154 # results, DEVICES: guest-stage2.sh
# shellcheck source=../guest/station-common.sh
. "$results/station-common.sh"

station_ports="1-1 2-1 3-1"
station_control=/run/gadget/station
station_trace=/tmp/station-ports.log

# present := yes when the board's hidraw node on that USB port exists and is set up.
station_present() {
    flash_node_on "$1" 1209:7a31
    present=${found:+yes}
}

station_serial() { serial=VB00020${1%-1}; }

station_stage() {
    station_begin || return 1
    # The flash stage's device program leaves with its gadgets; this one starts with its
    # boards plugged, which are pulled out at once, so that the station meets empty ports.
    tries=0
    for port in $station_ports; do
        while [ -e "/sys/kernel/config/usb_gadget/lumarek-$port" ] && [ "$tries" -le 400 ]; do
            tries=$((tries + 1))
            sleep 0.05
        done
    done
    mkfifo -m 0666 "$station_control"
    QT_LOGGING_RULES="lumarek.gadget.bridge.debug=true" "$DEVICES" --control "$station_control" \
        --boards 3 >"$station_trace" 2>&1 &
    # shellcheck disable=SC2086 # station_ports holds separate words
    station_empty_ports $station_ports || return 1
    stamp "station: three empty ports"

    station_start 5
    echo "1. three boards plugged in one after another"
    station_plug_one_by_one 1-1 2-1 3-1
    echo "2. the boards on 1-1 and 2-1 pulled out, then plugged in again at once"
    echo "unplug 1-1" >"$station_control"
    echo "unplug 2-1" >"$station_control"
    check "1-1 and 2-1 empty" station_wait_board 1-1 ""
    station_wait_board 2-1 ""
    station_plug_at_once 1-1 2-1
    station_end
    field=$(jq -r .port "$station_out/log.jsonl" 2>/dev/null | sort | tr '\n' ' ')
    check "the log's ports are the boards' USB parents (was: $field)" \
        equal "$field" "1-1 1-1 2-1 2-1 3-1 "
    station_check_port 1-1 1.6 2.0
    station_check_port 2-1 1.6 2.0
    station_check_port 3-1 1.6
    station_report
    echo quit >"$station_control"
    return "$failed"
}
