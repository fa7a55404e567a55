#!/usr/bin/env bash
# The bench panel as a user meets it, on a virtual X display: Pause shows it beside the phone
# and hides it again; a value typed for a setting that `set` would refuse changes nothing, and
# one it takes changes the driver's value (`get`, played from the panel's console line, reads it
# back); the mark key writes a reference and its `expect screen` into the recorded session; a
# fault armed in the panel is a `fault` line and fires at its call; the snapshot key writes the
# screen; the recording key records the screen into the first free screen-NNN.mp4 until it is
# pressed again (ffprobe reads each video back), and pressed once more records into a new file;
# `quit` on the console line ends the run, and the recorded session replays headless on the
# simulated clock without an error. Skipped (77) without Xvfb or xdotool.
#   bench_panel_test.sh QUORVIX DESKTOP_PROBE
# With QUORVIX_KEEP_PICTURES=DIR the pictures of the panel are kept in DIR (look at them: the
# refused value's message shows under its setting, the recording key's REC beside the keys).
set -euo pipefail
quorvix=$1
probe=$2

work=$(mktemp -d /tmp/quorvix-panel-XXXXXX)
# shellcheck source=tools/lib/xvfb.sh
. "$(dirname "$0")/../../tools/lib/xvfb.sh"
xvfb_need_tools
trap xvfb_cleanup EXIT
fail() { xvfb_fail "$*" 30 log.txt trace.txt app.out app.err session.script replay.err xvfb.log; }

# The panel's parts, in the window's pixels at scale 1, right of the skinned phone (1012 wide).
snapshot_key="1052 38"
recording_key="1140 38"
mark_key="1216 38"
console_line="1240 80"
devices_tab="1047 122"
faults_tab="1101 122"
display_node="1070 197"
power_source_value="1450 362" # the seventh row of the display's settings
service_list="1130 146"
device_open_entry="1060 297" # the eighth service
arm_key="1351 146"

xvfb_start 1600x1024x24 || fail "Xvfb did not start"
# A screen-001.mp4 of someone else's, and --junit's file, are names the recordings pass over.
echo "not a video" >"$work/screen-001.mp4"
(cd "$work" && exec "$quorvix" --log log.txt --trace trace.txt --record-script session.script \
    --junit screen-002.mp4) >"$work/app.out" 2>"$work/app.err" &
app=$!
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear"
# The report is written at the end: its name is still the run's when no file holds it yet.
rm -f "$work/screen-002.mp4"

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
enter_at "$console_line" "get display.power_source"
wait_for_line app.out "^display.power_source 1\$" "the power source changed by a refused value"
# One it takes is the driver's value: `get` reads it back.
click_at "$power_source_value"
xdotool key ctrl+a BackSpace
enter_at "$power_source_value" "3"
wait_for_line trace.txt "script set display.power_source 3\$" "the panel did not set the power source"
enter_at "$console_line" "get display.power_source"
wait_for_line app.out "^display.power_source 3\$" "the panel's power source did not reach the driver"
picture taken

# The mark key: the screen, the program's message box showing the new source, is a reference
# of the recorded session.
enter_at "$console_line" "menu PM/Power Status"
wait_for_line trace.txt 'msgbox "Power" "POE"' "PM/Power Status did not show the new source"
click_at "$mark_key"
wait_for_line session.script "^expect screen session.references/mark-001.png\$" \
    "the mark key wrote no expect screen line"
[ -s "$work/session.references/mark-001.png" ] || fail "the mark key wrote no reference"
enter_at "$console_line" "ok"
wait_for_line trace.txt "script ok" "the console line's ok did not play"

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

# The recording key: a recording into the first free name, until it is pressed again.
click_at "$recording_key"
wait_for_line app.err "^quorvix: recording the screen to $work/screen-003.mp4\$" \
    "the recording key started no recording into screen-003.mp4"
sleep 1.5
picture recording
click_at "$recording_key"
wait_for_line app.err "^quorvix: screen-003.mp4 finished, " "the recording key did not stop it"
# Pressed again it records into a file of its own.
click_at "$recording_key"
wait_for_line app.err "^quorvix: recording the screen to $work/screen-004.mp4\$" \
    "the second recording did not get a new file"
sleep 1
click_at "$recording_key"
wait_for_line app.err "^quorvix: screen-004.mp4 finished, " "the second recording did not stop"
[ "$(cat "$work/screen-001.mp4")" = "not a video" ] || fail "a recording overwrote screen-001.mp4"
# Each is a whole video of the screen: its frames read back, never more than 30 a second.
for video in screen-003.mp4 screen-004.mp4; do
    read -r frames duration size < <(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=nb_read_frames,width,height:format=duration -of csv=p=0:nk=1 \
        "$work/$video" | tr '\n' ',' | awk -F, '{print $3, $4, $1 "x" $2}') ||
        fail "ffprobe cannot read $video"
    [ "$size" = "800x480" ] || fail "$video is $size, not the phone's 800x480"
    awk -v f="$frames" -v d="$duration" 'BEGIN { exit !(f >= 2 && d > 0.1 && f <= d * 30 + 1) }' ||
        fail "$video has $frames frames in $duration s"
done

xdotool key Pause
wait_for_geometry 1012x536 "Pause did not hide the panel"
xdotool key Pause
wait_for_geometry 1532x536 "Pause did not show the panel again"
enter_at "$console_line" "quit"
wait_for_end "quit on the console line did not end the run"
[ "$status" -eq 0 ] || fail "quit ended the run with exit code $status"

# The recorded session has the panel's lines and the mark, and no line for the snapshot or the
# recordings; played headless on the simulated clock it runs without an error, its mark passing.
for line in "set display.power_source 3" "fault device_open 1" \
    "expect screen session.references/mark-001.png" "quit"; do
    grep -qx "$line" "$work/session.script" || fail "the recorded session has no line '$line'"
done
grep -q "snapshot\|mp4" "$work/session.script" && fail "the recorded session has a line of the bench's keys"
(cd "$work" && "$quorvix" --headless --script session.script --trace replay.txt) \
    >"$work/replay.out" 2>"$work/replay.err" || fail "the recorded session did not replay"
grep -q "^[0-9]* fault device_open\$" "$work/replay.txt" || fail "the replayed fault did not fire"

echo "passed: the panel shown and hidden, a refused value changed nothing, a value taken reached" \
    "the driver, the mark key, a fault armed in the panel fired at its call, the snapshot key," \
    "two screen recordings, quit, the recorded session replayed"
