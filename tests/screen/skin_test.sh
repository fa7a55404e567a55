#!/usr/bin/env bash
# The skin as a user meets it, on a virtual X display: the window shows the phone's body with its
# hard keys around the screen, and the screen inside it is the phone's picture pixel for pixel
# (the snapshot key's picture, found in the window's); a click on each hard key writes its
# script line to the trace and acts as that line does (the power source set to PoE is what
# "PM/Power Status" then shows); the phone's screen still takes clicks through the skin; the
# power key switches the phone off with exit code 0. Skipped (77) without Xvfb or xdotool.
#   skin_test.sh QUORVIX DESKTOP_PROBE
# With QUORVIX_KEEP_PICTURES=DIR the picture of the skin is kept in DIR.
set -euo pipefail
quorvix=$1
probe=$2

work=$(mktemp -d /tmp/quorvix-skin-XXXXXX)
# shellcheck source=tools/lib/xvfb.sh
. "$(dirname "$0")/../../tools/lib/xvfb.sh"
xvfb_need_tools
trap xvfb_cleanup EXIT
fail() { xvfb_fail "$*" 30 log.txt trace.txt app.err xvfb.log; }

# The phone's screen in the window, and the hard keys, in the window's pixels at scale 1
# (simulator/window_layout.h; the keys where the skin's column lays them out).
screen_x=28
screen_y=28
power_key="922 56"
headset_plugged="861 138"
hook_switch="922 180"
code_3b="872 222"
code_5d="922 222"
code_6e="972 222"
camera_plugged="861 272"
power_dc="861 322"
power_poe="911 322"

xvfb_start 1280x1024x24 || fail "Xvfb did not start"
(cd "$work" && exec "$quorvix" --log log.txt --trace trace.txt) 2>"$work/app.err" &
app=$!
window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1) ||
    fail "the window did not appear"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1012x536" ] || fail "the skinned window is $geometry, not 1012x536"

# The phone's screen within a picture of the window.
screen_of() {
    "$probe" crop "$1" "$screen_x" "$screen_y" 800 480 "$2" || fail "no screen in $1"
}
for _ in $(seq 120); do
    "$probe" grab "$window" "$work/start.png" || fail "no picture of the window"
    screen_of "$work/start.png" "$work/start-screen.png"
    "$probe" bar "$work/start-screen.png" && break
    sleep 0.25
done
"$probe" bar "$work/start-screen.png" || fail "the command bar was never drawn inside the skin"

# The screen in the skin is the phone's picture, pixel for pixel: the snapshot key's picture
# of the idle phone is found in the window's at the screen's place.
xdotool key Print
wait_for_line app.err "^quorvix: snapshot $work/snapshot-001.png\$" "Print Screen made no snapshot"
"$probe" grab "$window" "$work/skin.png" || fail "no picture of the window"
"$probe" holds "$work/skin.png" "$work/snapshot-001.png" "$screen_x" "$screen_y" ||
    fail "the screen in the skin is not the phone's picture"
if [ -n "${QUORVIX_KEEP_PICTURES:-}" ]; then
    cp "$work/skin.png" "$QUORVIX_KEEP_PICTURES"
fi

# Each key: its click, then its line in the trace (the skin shows what it set: the hook switch
# lifted shows "Hang up" in the same place, the plugs unticked, the other power source chosen).
# The line counts only when it is one more than before the click (some keys play a line twice).
key() {
    local at=$1 line=$2 before
    before=$(grep -c "^[0-9]* script $line\$" "$work/trace.txt" || true)
    click_at "$at"
    for _ in $(seq 100); do
        [ "$(grep -c "^[0-9]* script $line\$" "$work/trace.txt" || true)" -gt "$before" ] &&
            return 0
        sleep 0.1
    done
    fail "the key at $at did not play '$line'"
}
key "$hook_switch" "headset send 0x5d"
key "$hook_switch" "headset send 0x3b"
key "$code_3b" "headset send 0x3b"
key "$code_5d" "headset send 0x5d"
key "$code_6e" "headset send 0x6e"
key "$headset_plugged" "set hook.present 0"
key "$headset_plugged" "set hook.present 1"
key "$camera_plugged" "set camera.present 0"
key "$camera_plugged" "set camera.present 1"
key "$power_poe" "set display.power_source 2"

# The phone's screen takes its clicks through the skin: "PM/Power Status" shows what the
# power source key set.
at=$("$probe" title PM) || fail "no PM title"
read -r x y <<<"$at"
click_at "$((x + screen_x)) $((y + screen_y))"
at=$("$probe" item PM 'Power Status') || fail "no Power Status item"
read -r x y <<<"$at"
click_at "$((x + screen_x)) $((y + screen_y))"
wait_for_line trace.txt 'msgbox "Power" "POE"' "PM/Power Status did not show POE"
xdotool key Return
key "$power_dc" "set display.power_source 1"

# The power key switches the phone off: the program's own key events, then the run ends.
click_at "$power_key"
wait_for_end "the power key did not switch the phone off"
[ "$status" -eq 0 ] || fail "the power key ended the run with exit code $status"
tail -n 4 "$work/trace.txt" | cut -d' ' -f2- >"$work/tail.txt"
printf '%s\n' "script power" "key 0xdf down flags=4" "key 0xdf up flags=6" "power off" |
    diff - "$work/tail.txt" >/dev/null || fail "the power key's records: $(cat "$work/tail.txt")"
grep -q "^quorvix: switched off" "$work/app.err" || fail "the run did not say it was switched off"

echo "passed: the skin around the phone's screen, the screen pixel for pixel, each hard key's" \
    "line, a click on the screen through the skin, the power key"
