#!/usr/bin/env bash
# The desktop window as a user meets it, on a virtual X display: the program starts in its
# window, xdotool clicks the "Camera" menu and "&Start" where the screen draws them, two pictures
# of the window taken apart show the moving test pattern in the overlay, and Alt+F4 ends the
# program with exit code 0. Skipped (77) without Xvfb or xdotool.
#   desktop_window_test.sh QUORVIX DESKTOP_PROBE
# With QUORVIX_KEEP_PICTURES=DIR the two pictures are kept in DIR.
set -euo pipefail
quorvix=$1
probe=$2

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (Debian packages xvfb and xdotool): skipped"
        exit 77
    fi
done

work=$(mktemp -d /tmp/quorvix-xvfb-XXXXXX)
xvfb=
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    for file in log.txt trace.txt app.err xvfb.log; do
        [ -f "$work/$file" ] && { echo "--- $file (end)"; tail -n 30 "$work/$file"; }
    done
    exit 1
}

# Xvfb picks a free display itself and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

(cd "$work" && exec "$quorvix" --scale 1 --log log.txt --trace trace.txt) 2>"$work/app.err" &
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
sleep 0.5
click title Camera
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
if [ -n "${QUORVIX_KEEP_PICTURES:-}" ]; then
    cp "$work/first.png" "$work/second.png" "$QUORVIX_KEEP_PICTURES"
fi

xdotool key alt+F4
status=0
for _ in $(seq 300); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "Alt+F4 did not end the program"
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
grep -q 'ddraw UpdateOverlay overlay1 show' "$work/trace.txt" || fail "no overlay was shown"
echo "passed: live video in the window, Alt+F4 ended the program with exit code 0"
