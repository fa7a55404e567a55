# shellcheck shell=bash
# A virtual X display (Xvfb) for the scripts that run the desktop window, the clean-up of what
# such a script started, and the waits and clicks they share. Sourced; the script sets `work`
# (its scratch folder) first, keeps the process id of the program it runs in `app` and the
# window's id in `window`, and defines `fail`.
#   . tools/lib/xvfb.sh
#   xvfb_need_tools
#   trap xvfb_cleanup EXIT
#   xvfb_start 1024x768x24 || fail "Xvfb did not start"

xvfb=
app=

# Ends the script as skipped (77, what ctest takes for it), its scratch folder removed, when
# Xvfb or xdotool is missing.
xvfb_need_tools() {
    local tool
    for tool in Xvfb xdotool; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is missing (Debian packages xvfb and xdotool): skipped"
            rm -rf "$work"
            exit 77
        fi
    done
}

# Says what failed and shows the last LINES lines of each of the files of $work named after it
# that are there, then ends the script with 1.
#   xvfb_fail MESSAGE LINES FILE...
# shellcheck disable=SC2154 # `work` is the sourcing script's
xvfb_fail() {
    local message="$1" lines="$2" file
    shift 2
    echo "FAILED: $message"
    for file in "$@"; do
        [ -f "$work/$file" ] && { echo "--- $file (end)"; tail -n "$lines" "$work/$file"; }
    done
    exit 1
}

# Ends the program and Xvfb when they still run, and removes the scratch folder.
# shellcheck disable=SC2154 # `work` is the sourcing script's
xvfb_cleanup() {
    if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}

# Starts Xvfb with one screen of SIZE (WIDTHxHEIGHTxDEPTH), its messages in $work/xvfb.log, and
# points DISPLAY at it. Xvfb picks a free display itself and says which. Returns 1 when it did
# not come up within ten seconds.
xvfb_start() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || return 1
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
}

# Waits until FILE of $work has a line matching the regular expression PATTERN, for up to 30 s
# (it returns as soon as the line is there); fails with MESSAGE otherwise, through the sourcing
# script's `fail`.
#   wait_for_line FILE PATTERN MESSAGE
wait_for_line() {
    for _ in $(seq 300); do
        grep -q "$2" "$work/$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$3"
}

# A click at "X Y" of the window whose id the sourcing script keeps in `window`.
# (No --sync: it waits for a move that never comes when the pointer is there already.)
#   click_at "X Y"
# shellcheck disable=SC2154 # `window` is the sourcing script's
click_at() {
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $1
    sleep 0.1
    xdotool click 1
    sleep 0.3
}

# Types TEXT and Enter into the field at "X Y" of the window.
#   enter_at "X Y" TEXT
enter_at() {
    click_at "$1"
    xdotool type --delay 20 "$2"
    xdotool key Return
    sleep 0.3
}

# Waits up to 30 s for the program ($app) to end and sets `status` to its exit code (and clears
# `app`, so that the clean-up leaves it alone); fails with MESSAGE when it does not end.
#   wait_for_end MESSAGE
# shellcheck disable=SC2034 # `status` is the sourcing script's to read
wait_for_end() {
    status=0
    for _ in $(seq 300); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app" 2>/dev/null && fail "$1"
    wait "$app" || status=$?
    app=
}
