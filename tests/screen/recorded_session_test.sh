#!/usr/bin/env bash
# A session in the desktop window, recorded as a script and replayed: on a virtual X display
# xdotool chooses Camera/Start and Camera/Saturation with the pointer, clicks the dialog's check
# box and its slider's arrow, drags the slider's thumb, closes the dialog with Escape, types into
# the Color Key dialog, and the console (a pipe) sends a line of its own, asks for the state on
# the way, stops the camera and marks the screen. The recording (--record-script) must hold those
# lines as the script's verbs; played headless on the simulated clock it must run without an
# error (its `expect screen` of the mark passing), show the same state at every `state` line as
# the live session did, and send the drivers the same settings. Skipped (77) without Xvfb or
# xdotool.
#   recorded_session_test.sh QUORVIX DESKTOP_PROBE
# With QUORVIX_KEEP_SESSION=DIR the working folder (recording, traces, references) is kept as DIR.
set -euo pipefail
quorvix=$1
probe=$2

work=$(mktemp -d /tmp/quorvix-recorded-XXXXXX)
# shellcheck source=tools/lib/xvfb.sh
. "$(dirname "$0")/../../tools/lib/xvfb.sh"
xvfb_need_tools
console=
cleanup() {
    if [ -n "$console" ]; then exec 3>&-; fi
    [ -n "${QUORVIX_KEEP_SESSION:-}" ] && cp -r "$work" "$QUORVIX_KEEP_SESSION"
    xvfb_cleanup
}
trap cleanup EXIT
fail() { xvfb_fail "$*" 40 session.script app.err trace.txt replay.err xvfb.log; }

xvfb_start 1024x768x24 || fail "Xvfb did not start"

mkfifo "$work/console"
(cd "$work" && exec "$quorvix" --skin none --console --record-script session.script --log log.txt \
    --trace trace.txt <console) 2>"$work/app.err" &
app=$!
exec 3>"$work/console"
console=yes
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear"

# A line typed at the console.
type_line() {
    echo "$1" >&3
    sleep 0.3
}
# How many lines of FILE match PATTERN.
count() {
    grep -c "$2" "$work/$1" 2>/dev/null || true
}
# The pointer to a place the probe names, where it presses and lets go.
click_at() {
    # shellcheck disable=SC2086
    xdotool mousemove --sync --window "$window" $1 click 1
    sleep 0.3
}
click() {
    local at
    at=$("$probe" "$@") || fail "no place for $*"
    click_at "$at"
}
# A click on a menu title, and a wait until a picture of the window shows its menu open.
open_menu() {
    click title "$1"
    for _ in $(seq 100); do
        "$probe" grab "$window" "$work/menu.png" || fail "no picture of the window"
        "$probe" panel "$work/menu.png" "$1" >/dev/null && return 0
        sleep 0.1
    done
    fail "the $1 menu did not open"
}
# The dialog in front as the console's `state` puts it in the trace: its rect= (L,T,R,B), and
# the position of scroll bar ID.
dialog_rect() {
    local before
    before=$(count trace.txt 'state dialog ')
    type_line state
    for _ in $(seq 100); do
        [ "$(count trace.txt 'state dialog ')" -gt "$before" ] && break
        sleep 0.1
    done
    grep 'state dialog ' "$work/trace.txt" | tail -n 1 | sed -n 's/.* rect=\([-0-9,]*\) .*/\1/p'
}
scroll_position() {
    grep "state control $1 SCROLLBAR" "$work/trace.txt" | tail -n 1 | sed -n 's/.* pos=\([0-9]*\).*/\1/p'
}

# The window opens before the program has drawn its command bar.
for _ in $(seq 120); do
    "$probe" grab "$window" "$work/start.png" || fail "no picture of the window"
    "$probe" bar "$work/start.png" && break
    sleep 0.25
done

# Camera/Start, then Camera/Saturation, with the pointer.
open_menu Camera
click item Camera '&Start'
wait_for_line log.txt FrameRate "the video did not start"
open_menu Camera
click item Camera Saturation
wait_for_line trace.txt 'dialog open 111 ' "the Saturation dialog did not open"
rect=$(dialog_rect)
[ -n "$rect" ] || fail "no rect of the Saturation dialog in the trace"
# The check box, the slider's right arrow, then its thumb dragged to the right and let go. The
# slider is the dialog's own (common/slider_control.h: x 80, 180 x 30; the saturation's row 60).
click control 111 "$rect" 1011
position=$(scroll_position 163)
click scrollbar 111 "$rect" 80 60 180 30 199 "$position" right
type_line state
position=$(scroll_position 163)
at=$("$probe" scrollbar 111 "$rect" 80 60 180 30 199 "$position" thumb) || fail "no thumb"
read -r x y <<<"$at"
xdotool mousemove --sync --window "$window" "$x" "$y" mousedown 1
sleep 0.2
xdotool mousemove --sync --window "$window" $((x + 20)) "$y"
sleep 0.2
xdotool mousemove --sync --window "$window" $((x + 45)) "$y" mouseup 1
sleep 0.3
type_line state
xdotool key Escape
wait_for_line trace.txt 'dialog end 111 2' "Escape did not close the Saturation dialog"

# A line of the console's own among the window's input.
type_line "menu Show/Transparent"

# The Color Key dialog: a click in its red field, three digits typed, a Backspace, OK.
open_menu Show
click item Show 'Color Key'
wait_for_line trace.txt 'dialog open 114 ' "the Color Key dialog did not open"
rect=$(dialog_rect)
click control 114 "$rect" 1017
xdotool type --delay 100 "207"
xdotool key BackSpace
sleep 0.3
type_line state
click control 114 "$rect" 1
xdotool key Escape
wait_for_line trace.txt 'dialog end 114 ' "Escape did not close the Color Key dialog"

# The camera stopped, the screen marked as a reference, the state, and the end.
type_line "menu Camera/Stop"
type_line "wait 300"
type_line mark
wait_for_line app.err '^quorvix: mark session.references/mark-001.png$' "mark did not say its picture"
type_line state
type_line quit
exec 3>&-
console=
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "the live session ended with exit code $status"

# The recording holds the session as the script's verbs, in order.
expected=(
    '^menu Camera/Start$'
    '^menu Camera/Saturation$'
    '^click 1011$'
    '^arrow 163 right$'
    '^drag 163( [0-9]+)+$'
    '^key escape$'
    '^menu Show/Transparent$'
    '^menu Show/Color Key$'
    '^# the pointer gave the focus to edit field 1017 '
    '^type 1017 12720$' # its red 127, then 207 typed and a Backspace
    '^click 1$'
    '^key escape$'
    '^menu Camera/Stop$'
    '^expect screen session.references/mark-001.png$'
    '^quit$'
)
actions=$(grep -v -e '^wait ' -e '^state$' "$work/session.script")
at=1
for pattern in "${expected[@]}"; do
    line=$(sed -n "${at}p" <<<"$actions")
    [[ $line =~ $pattern ]] || fail "line $at of the recording's actions is '$line', not /$pattern/"
    at=$((at + 1))
done
grep -qE '^wait [0-9]*0$' "$work/session.script" || fail "the recording has no wait in tens of ms"
[ -f "$work/session.references/mark-001.png" ] || fail "mark wrote no reference"

# The replay: headless on the simulated clock, from the same folder; every line fits, the mark's
# `expect screen` passes, and every `state` is the live session's.
# Every `state` record of a trace, in order, without its time.
states() {
    sed -n 's/^[0-9]* \(state .*\)$/\1/p' "$1"
}
replay() {
    local script=$1 trace=$2
    (cd "$work" && "$quorvix" --headless --script "$script" --trace "$trace") \
        >"$work/replay.out" 2>"$work/replay.err" || fail "the replay of $script failed: $(cat "$work/replay.err")"
}
replay session.script replay.trace
live_state=$(states "$work/trace.txt")
[ -n "$live_state" ] || fail "the live trace has no state"
[ "$(states "$work/replay.trace")" = "$live_state" ] ||
    fail "the replay ends in another state: $(diff <(echo "$live_state") <(states "$work/replay.trace"))"
grep -q 'state control 1017 EDIT "12720"' "$work/trace.txt" ||
    fail "the live trace lacks the typed colour key"
# The driver heard the same settings, in the same order: the check box, the slider, the key.
requests() {
    sed -n 's/^[0-9]* \(.*\(SET_AUTO_WHITE_BALANCE\|SET_SATURATION\|SET_COLOR_KEY\|SET_TRANSPARENCY\).*\)$/\1/p' "$1"
}
live_requests=$(requests "$work/trace.txt")
[ "$(grep -c SET_SATURATION <<<"$live_requests")" -ge 4 ] || fail "the slider sent too little"
[ "$(requests "$work/replay.trace")" = "$live_requests" ] ||
    fail "the replay's requests differ: $(diff <(echo "$live_requests") <(requests "$work/replay.trace"))"
echo "recorded session replayed: $(grep -vc '^wait ' "$work/session.script") lines"
