#!/usr/bin/env bash
# The bench panel as a user meets it, on a virtual X display: Pause shows it beside the phone
# and hides it again; a value typed for a setting that `set` would refuse changes nothing, and
# one it takes changes the driver's value ("PM/Power Status", played from the panel's console
# line, shows it); a fault armed in the panel is a `fault` line and fires at its call; the
# snapshot key writes the screen; `quit` on the console line ends the run. Skipped (77) without
# Xvfb or xdotool.
#   bench_panel_test.sh QUORVIX DESKTOP_PROBE
# With QUORVIX_KEEP_PICTURES=DIR the pictures of the panel are kept in DIR (look at them: the
# refused value's message shows under its setting).
set -euo pipefail
quorvix=$1
probe=$2

work=$(mktemp -d /tmp/quorvix-panel-XXXXXX)
# shellcheck source=tools/lib/xvfb.sh
. "$(dirname "$0")/../../tools/lib/xvfb.sh"
xvfb_need_tools
trap xvfb_cleanup EXIT
fail() { xvfb_fail "$*" 30 log.txt trace.txt app.err xvfb.log; }

# The panel's parts, in the window's pixels at scale 1, right of the skinned phone (1012 wide).
console_line="1240 62"
snapshot_key="1052 38"
devices_tab="1047 104"
faults_tab="1101 104"
display_node="1070 179"
power_source_value="1450 344" # the seventh row of the display's settings
service_list="1130 128"
device_open_entry="1060 279" # the eighth service
arm_key="1351 128"

xvfb_start 1600x1024x24 || fail "Xvfb did not start"
(cd "$work" && exec "$quorvix" --log log.txt --trace trace.txt) 2>"$work/app.err" &
app=$!
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear"

geometry() {
    xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'
}
wait_for_geometry() {
    for _ in $(seq 50); do
        [ "$(geometry)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2: the window is $(geometry)"
}
wait_for_line() {
    for _ in $(seq 100); do
        grep -q "$2" "$work/$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$3"
}
click_at() {
    # (No --sync: it waits for a move that never comes when the pointer is there already.)
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $1
    sleep 0.1
    xdotool click 1
    sleep 0.3
}
# Types TEXT and Enter into the field at X Y.
enter_at() {
    click_at "$1"
    xdotool type --delay 20 "$2"
    xdotool key Return
    sleep 0.3
}
picture() {
    "$probe" grab "$window" "$work/$1.png" || fail "no picture of the window"
    if [ -n "${QUORVIX_KEEP_PICTURES:-}" ]; then
        cp "$work/$1.png" "$QUORVIX_KEEP_PICTURES/panel-$1.png"
    fi
}

wait_for_line trace.txt "menu check" "the program did not start"
xdotool key Pause
wait_for_geometry 1532x536 "Pause did not show the panel"
sleep 0.5
picture shown

# A value `set` refuses changes nothing: the power source still reads DC.
click_at "$devices_tab"
click_at "$display_node"
enter_at "$power_source_value" "PoE"
click_at "$power_source_value"
xdotool key ctrl+a BackSpace
enter_at "$power_source_value" "0x1g"
picture refused
grep -q "script set display.power_source" "$work/trace.txt" && fail "a refused value was set"
enter_at "$console_line" "menu PM/Power Status"
wait_for_line trace.txt 'msgbox "Power" "DC"' "the power source changed by a refused value"
enter_at "$console_line" "ok"
wait_for_line trace.txt "script ok" "the console line's ok did not play"
# One it takes is the driver's value: PM/Power Status shows it.
click_at "$power_source_value"
xdotool key ctrl+a BackSpace
enter_at "$power_source_value" "3"
wait_for_line trace.txt "script set display.power_source 3\$" "the panel did not set the power source"
picture taken
enter_at "$console_line" "menu PM/Power Status"
wait_for_line trace.txt 'msgbox "Power" "POE"' "the panel's power source did not reach the driver"
enter_at "$console_line" "ok"

# A fault armed in the panel fires at its call: the camera's open, the next device open.
click_at "$faults_tab"
click_at "$service_list"
click_at "$device_open_entry"
click_at "$arm_key"
wait_for_line trace.txt "script fault device_open 1\$" "the panel did not arm the fault"
enter_at "$console_line" "menu Camera/Start"
wait_for_line trace.txt "^[0-9]* fault device_open\$" "the armed fault did not fire"
armed=$(grep -n "script fault device_open 1\$" "$work/trace.txt" | cut -d: -f1)
start=$(grep -n "script menu 40005\$" "$work/trace.txt" | cut -d: -f1)
fired=$(grep -n "^[0-9]* fault device_open\$" "$work/trace.txt" | cut -d: -f1)
[ "$armed" -lt "$start" ] && [ "$start" -lt "$fired" ] || fail "the fault fired out of order"
picture fired

# The snapshot key: the screen into the working folder.
click_at "$snapshot_key"
wait_for_line app.err "^quorvix: snapshot $work/snapshot-001.png\$" "the snapshot key made no snapshot"

xdotool key Pause
wait_for_geometry 1012x536 "Pause did not hide the panel"
xdotool key Pause
wait_for_geometry 1532x536 "Pause did not show the panel again"
enter_at "$console_line" "quit"
status=0
for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "quit on the console line did not end the run"
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "quit ended the run with exit code $status"

echo "passed: the panel shown and hidden, a refused value changed nothing, a value taken reached" \
    "the driver, a fault armed in the panel fired at its call, the snapshot key, quit"
