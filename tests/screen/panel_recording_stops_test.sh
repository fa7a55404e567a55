#!/usr/bin/env bash
# A screen recording started with the bench panel's key when the disk fills (a limit on the size
# of files stands for it), on a virtual X display and the simulated clock: the recording stops with its one line, the
# panel says why, the video keeps its whole fragments and plays, the phone runs on (`get` still
# answers from the console line), the key starts a recording into a new file, and the lost write
# ends the run with exit code 3. Skipped (77) without Xvfb or xdotool.
#   panel_recording_stops_test.sh QUORVIX DESKTOP_PROBE
# With QUORVIX_KEEP_PICTURES=DIR the picture of the panel after the stop is kept in DIR.
set -euo pipefail
quorvix=$1
probe=$2

work=$(mktemp -d /tmp/quorvix-panel-stops-XXXXXX)
# shellcheck source=tools/lib/xvfb.sh
. "$(dirname "$0")/../../tools/lib/xvfb.sh"
xvfb_need_tools
trap xvfb_cleanup EXIT
fail() { xvfb_fail "$*" 30 app.out app.err xvfb.log; }

# The panel's parts, in the window's pixels at scale 1, right of the skinned phone (1012 wide).
recording_key="1140 38"
console_line="1240 80"
limit=40000

xvfb_start 1600x1024x24 || fail "Xvfb did not start"
# The log goes to no file, so that only the videos meet the limit. On the simulated clock
# (which follows real time in the window) the frames are taken at their times of that clock;
# tests/screen/bench_panel_test.sh records on the real clock, the frames the window shows.
(cd "$work" && exec prlimit --fsize=$limit "$quorvix" --clock sim --log /dev/null) \
    >"$work/app.out" 2>"$work/app.err" &
app=$!
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear"

stopped() {
    echo "^quorvix: the screen recording $1 stopped: File too large; the phone runs on\$"
}

sleep 2 # the program's start
xdotool key Pause
sleep 0.5
# The camera's moving picture fills the limit within seconds.
enter_at "$console_line" "menu Camera/Start"
click_at "$recording_key"
wait_for_line app.err "^quorvix: recording the screen to $work/screen-001.mp4\$" \
    "the recording key started no recording"
wait_for_line app.err "$(stopped screen-001.mp4)" "the full disk did not stop the recording"
sleep 0.5
xdotool mousemove --window "$window" 1300 400 # the key's tip out of the picture
sleep 0.5
"$probe" grab "$window" "$work/stopped.png" || fail "no picture of the window"
if [ -n "${QUORVIX_KEEP_PICTURES:-}" ]; then
    cp "$work/stopped.png" "$QUORVIX_KEEP_PICTURES/panel-recording-stopped.png"
fi
# The phone runs on, and the key records again, into a new file.
enter_at "$console_line" "get display.power_source"
wait_for_line app.out "^display.power_source 1\$" "the phone did not run on after the stop"
click_at "$recording_key"
wait_for_line app.err "^quorvix: recording the screen to $work/screen-002.mp4\$" \
    "the key did not start a new recording after the stop"
wait_for_line app.err "$(stopped screen-002.mp4)" "the second recording did not stop at the limit"
[ "$(grep -c "$(stopped screen-001.mp4)" "$work/app.err")" -eq 1 ] ||
    fail "the stop of screen-001.mp4 was not said once"

enter_at "$console_line" "quit"
wait_for_end "quit did not end the run"
[ "$status" -eq 3 ] || fail "a lost write of a recording ended the run with $status, not 3"

# What was written before the limit plays: whole fragments of a second each.
[ "$(stat -c %s "$work/screen-001.mp4")" -le $limit ] || fail "screen-001.mp4 is past the limit"
errors=$(ffmpeg -v error -i "$work/screen-001.mp4" -f null - 2>&1) || fail "screen-001.mp4 does not play"
[ -z "$errors" ] || fail "screen-001.mp4 plays with errors: $errors"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/screen-001.mp4")
[ "$frames" -ge 30 ] && [ $((frames % 30)) -eq 0 ] ||
    fail "screen-001.mp4 has $frames frames, not whole seconds"

echo "passed: a recording from the panel stopped at the full disk with one line ($frames frames" \
    "kept), the phone ran on, the key recorded anew, exit code 3"
