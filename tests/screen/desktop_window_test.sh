#!/usr/bin/env bash
# The desktop window as a user meets it, on a virtual X display: the program starts in its
# window; a click on the "Camera" title during "Record Wave" (which holds the program's window
# thread for five seconds) leaves the screen as it was and opens the menu only after the
# recording; xdotool clicks "&Start" where the screen draws it, two pictures of the window taken
# apart show the moving test pattern in the overlay, and Alt+F4 ends the program with exit code
# 0; Print Screen saves a snapshot on the way, keys typed ahead in the colour key dialog reach
# the fields their Tabs focused, --scale 2 opens at the scale that fits. Skipped
# (77) without Xvfb or xdotool.
#   desktop_window_test.sh QUORVIX DESKTOP_PROBE
# With QUORVIX_KEEP_PICTURES=DIR the two pictures are kept in DIR.
set -euo pipefail
quorvix=$1
probe=$2

work=$(mktemp -d /tmp/quorvix-xvfb-XXXXXX)
# shellcheck source=tools/lib/xvfb.sh
. "$(dirname "$0")/../../tools/lib/xvfb.sh"
xvfb_need_tools
trap xvfb_cleanup EXIT
fail() { xvfb_fail "$*" 30 log.txt trace.txt app.err xvfb.log; }

xvfb_start 1024x768x24 || fail "Xvfb did not start"

(cd "$work" && exec "$quorvix" --skin none --scale 1 --log log.txt --trace trace.txt) 2>"$work/app.err" &
app=$!
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear"
title=$(xdotool getwindowname "$window")
case "$title" in
*"simulated camera, simulated audio"*) ;;
*) fail "the window's title does not name the backends: $title" ;;
esac

# A click where the screen draws it: the pointer moves there, presses and lets go.
click() {
    local at
    at=$("$probe" "$@") || fail "no place for $*"
    # shellcheck disable=SC2086
    xdotool mousemove --sync --window "$window" $at click 1
    sleep 0.3
}
# How many lines of the log hold TEXT.
logged() {
    grep -c "$1" "$work/log.txt" 2>/dev/null || true
}
# Waits until the log holds TEXT on more than COUNT lines.
wait_for_log() {
    for _ in $(seq 300); do
        [ "$(logged "$1")" -gt "$2" ] && return 0
        sleep 0.1
    done
    fail "the log never said: $1"
}
# Waits until the window's title matches the shell pattern PATTERN, for up to 30 s; fails with
# MESSAGE and the title otherwise.
wait_for_title() {
    local title
    for _ in $(seq 60); do
        title=$(xdotool getwindowname "$window")
        # shellcheck disable=SC2053
        [[ $title == $1 ]] && return 0
        sleep 0.5
    done
    fail "$2: $title"
}
# Waits until a picture of the window, kept as NAME.png, shows the drop-down menu MENU, for up
# to 10 s; fails with MESSAGE otherwise.
wait_for_menu() {
    for _ in $(seq 100); do
        "$probe" grab "$window" "$work/$1.png" || fail "no picture of the window"
        "$probe" panel "$work/$1.png" "$2" >/dev/null && return 0
        sleep 0.1
    done
    fail "$3"
}
# The window opens before the program has made its windows: the first click waits until the
# command bar is drawn (a slow build takes its time).
for _ in $(seq 120); do
    "$probe" grab "$window" "$work/start.png" || fail "no picture of the window"
    "$probe" bar "$work/start.png" && break
    sleep 0.25
done
"$probe" bar "$work/start.png" || fail "the command bar was never drawn"

# A click on a menu title while "Record Wave" holds the window thread waits in its queue. The
# picture taken during the recording shows no menu; it counts only when the log shows the
# recording still running after it was taken (a machine too busy to click in time tries again).
seen=
for _ in 1 2 3; do
    started=$(logged "Starting capture")
    completed=$(logged "Capture completed")
    click title WaveIn
    click item WaveIn 'Record Wave'
    wait_for_log "Starting capture" "$started"
    click title Camera
    "$probe" grab "$window" "$work/during.png" || fail "no picture of the window"
    if [ "$(logged "Capture completed")" -eq "$completed" ]; then
        "$probe" panel "$work/during.png" Camera >/dev/null &&
            fail "the Camera menu opened while the recording held the window thread"
        seen=yes
    fi
    wait_for_log "Capture completed" "$completed"
    [ -n "$seen" ] && break
    xdotool key Escape
    sleep 0.3
done
[ -n "$seen" ] || fail "no click could be made during a recording"
# Afterwards the click acts: the Camera menu opens.
wait_for_menu after Camera "the Camera menu did not open after the recording"

click item Camera '&Start'

# The video comes up (a slow sanitizer build takes its time); then a second picture some
# frames later. The region: the colour bars right of the PIP and below the command bar, with
# the moving square.
region="190 30 790 355"
for _ in $(seq 60); do
    "$probe" grab "$window" "$work/first.png" || fail "no picture of the window"
    # shellcheck disable=SC2086
    "$probe" bars "$work/first.png" $region >/dev/null && break
    sleep 0.5
done
sleep 0.7
"$probe" grab "$window" "$work/second.png" || fail "no picture of the window"
# shellcheck disable=SC2086
"$probe" moving "$work/first.png" "$work/second.png" $region ||
    fail "the overlay does not show the moving pattern"
# The title says what the phone is doing: the video and its frame rate.
wait_for_title "* - video * fps*" "the title does not show the video's frame rate"
if [ -n "${QUORVIX_KEEP_PICTURES:-}" ]; then
    cp "$work/first.png" "$work/second.png" "$QUORVIX_KEEP_PICTURES"
fi

# Print Screen is the bench's snapshot key: the picture lands in the working folder, its name
# on standard error, and the phone sees no key. A name taken by a link (here a dangling one, to
# a file outside the folder) is passed over, and nothing is created through it.
mkdir "$work/outside"
ln -s "$work/outside/created.png" "$work/snapshot-001.png"
xdotool key Print
wait_for_line app.err "^quorvix: snapshot $work/snapshot-002.png\$" \
    "Print Screen did not name its snapshot"
[ "$(head -c 8 "$work/snapshot-002.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "snapshot-002.png is not a PNG"
[ ! -e "$work/outside/created.png" ] || fail "Print Screen wrote through a link"

# Alt with a menu title's underlined letter opens that menu: Alt+H the "&Help" menu, where
# Enter chooses its first item, "&About"; Escape closes the About dialog again.
xdotool key alt+h
wait_for_menu help Help "Alt+H did not open the Help menu"
xdotool key Return
wait_for_line trace.txt 'dialog open 103 ' "Enter in the Help menu did not open About"
xdotool key Escape
wait_for_line trace.txt 'dialog end 103 2' "Escape did not close the About dialog"

# Keys typed ahead find the field the Tab before them focused: in the colour key dialog, with the
# red field focused, each field's value cleared and typed anew with the keys 1 ms apart (most
# of them reach the program in one batch, before its thread has taken the first) gives the key
# 01 02 03; Enter applies it, Escape closes the dialog.
click title Show
click item Show 'Color Key'
wait_for_line trace.txt 'dialog open 114 ' "Show/Color Key did not open the colour key dialog"
clear="BackSpace BackSpace BackSpace"
# shellcheck disable=SC2086
xdotool key --delay 1 $clear 0 1 Tab $clear 0 2 Tab $clear 0 3 Return
for _ in $(seq 100); do
    grep -q 'DISPLAY_SET_COLOR_KEY in=' "$work/trace.txt" && break
    sleep 0.1
done
sent=$(grep -o 'DISPLAY_SET_COLOR_KEY in=[0-9a-f]*' "$work/trace.txt" | head -n 1) || true
[ "$sent" = "DISPLAY_SET_COLOR_KEY in=01020300" ] ||
    fail "the keys typed ahead did not give the colour key 01 02 03: ${sent:-nothing sent}"
xdotool key Escape
wait_for_line trace.txt 'dialog end 114 2' "Escape did not close the colour key dialog"

xdotool key alt+F4
wait_for_end "Alt+F4 did not end the program"
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
grep -q 'ddraw UpdateOverlay overlay1 show' "$work/trace.txt" || fail "no overlay was shown"

# Twice the phone's size does not fit this 1024 x 768 screen: the window opens at 1x, and says so.
(cd "$work" && exec "$quorvix" --skin none --scale 2 --log log2.txt --trace trace2.txt) 2>"$work/app2.err" &
app=$!
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear at --scale 2"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "800x480" ] || fail "at --scale 2 on 1024 x 768 the window is $geometry"
grep -q "^quorvix: --scale 2 does not fit the screen (1024 x 768 usable); the window opens at scale 1\$" \
    "$work/app2.err" || fail "the smaller scale was not said: $(cat "$work/app2.err")"
xdotool key --window "$window" alt+F4
wait "$app" || fail "the program at --scale 2 did not end with exit code 0"
app=

# The console with the window: a typed line acts in the window while it runs, quit ends it.
mkfifo "$work/typed"
(cd "$work" && exec "$quorvix" --skin none --console --log log3.txt --trace trace3.txt <"$work/typed") \
    2>"$work/app3.err" &
app=$!
exec 4>"$work/typed"
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear with --console"
echo "menu Camera/Start" >&4
wait_for_title "* - video *" "the typed menu Camera/Start did not start the video"
echo "quit" >&4
wait "$app" || fail "quit at the console did not end the run with exit code 0"
app=
exec 4>&-
grep -q "script menu 40005" "$work/trace3.txt" || fail "the console's line is not in the trace"

# The console on a terminal beside the window: closing the window while a line is half typed
# leaves the line as typed and says why the run ended on the line below it.
cat >"$work/steps" <<STEPS
prompt
type menu Cam
shows quorvix> menu Cam
run w=\$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) && "$probe" close "\$w"
end
STEPS
(cd "$work" && python3 "$(dirname "$0")/../simulator/console_terminal.py" steps \
    "$quorvix" --console --log log4.txt --trace trace4.txt) >"$work/screen4" 2>&1 ||
    fail "the console on a terminal beside the window: $(cat "$work/screen4")"
grep -A1 -x 'quorvix> menu Cam' "$work/screen4" | grep -qx 'quorvix: switched off by the window' ||
    fail "closing the window did not end the half-typed line: $(cat "$work/screen4")"

echo "passed: a click during the recording acted after it, live video in the window, Alt+F4" \
    "ended the program with exit code 0; the snapshot key; keys typed ahead; the scale that" \
    "fits; the console; the window closed beside a terminal's half-typed line"
