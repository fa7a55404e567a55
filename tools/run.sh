#!/usr/bin/env bash
# Builds and starts the simulated phone, always in out/ (created if need be). Any arguments go to
# the simulator (see docs/simulator.md), with one rule for the files they name: what the run
# writes lands in out/, what it reads is found from where the command was typed. So a relative
# --trace, --log, --junit or --snapshot-on-exit names a file in out/, as a script's own
# `snapshot` lines, the program's files ("wavrec.wav") and the snapshot key's pictures do, while
# --script, --compare and --camera file:PATH are taken from where the command was typed. An
# interactive run (no --script) gets its trace and log in out/ too (out/quorvix.trace,
# out/quorvix.log) unless --trace or --log say otherwise.
# Without any arguments: with a display, the phone's screen in a desktop window on real time;
# without one (a server, a container, CI), the tour of docs/examples/tour.script on the
# simulated clock, printing the log and leaving a picture of each step in out/.
# The build is quiet when there is nothing to build; CMAKE_BUILD_PARALLEL_LEVEL caps its jobs.
set -euo pipefail
here="$PWD"
cd "$(dirname "$0")/.."
root="$PWD"
tools/deps.sh
cmake --preset dev >/dev/null
# Ninja's dry run says whether anything is to be built; only then is the build run, with its
# progress and its errors shown.
if [ "$(cmake --build --preset dev --target quorvix -- -n 2>&1)" != "ninja: no work to do." ]; then
    cmake --build --preset dev --target quorvix
fi
mkdir -p out
quorvix="$root/build/dev/simulator/quorvix"

# An input file's relative PATH, taken from where the command was typed.
typed() {
    case "$1" in
    -|/*) printf '%s' "$1" ;;
    *) printf '%s' "$here/$1" ;;
    esac
}
# The name an output has for the user: relative ones are in out/.
shown() {
    case "$1" in
    /*) printf '%s' "$1" ;;
    *) printf 'out/%s' "$1" ;;
    esac
}

if [ $# -gt 0 ]; then
    arguments=()
    next="" # what the previous argument says this one is: input, camera, trace, log
    has_script="" help="" has_trace="" trace="" has_log="" log=""
    for argument in "$@"; do
        case "$next" in
        input) argument="$(typed "$argument")" ;;
        camera) [ "${argument#file:}" = "$argument" ] || argument="file:$(typed "${argument#file:}")" ;;
        trace) has_trace=1 trace="$argument" ;;
        log) has_log=1 log="$argument" ;;
        esac
        if [ -n "$next" ]; then
            next=""
            arguments+=("$argument")
            continue
        fi
        case "$argument" in
        --script) has_script=1 next=input ;;
        --compare) next=input ;;
        --camera) next=camera ;;
        --trace) next=trace ;;
        --log) next=log ;;
        --script=*) has_script=1 argument="--script=$(typed "${argument#--script=}")" ;;
        --compare=*) argument="--compare=$(typed "${argument#--compare=}")" ;;
        --camera=file:*) argument="--camera=file:$(typed "${argument#--camera=file:}")" ;;
        --trace=*) has_trace=1 trace="${argument#--trace=}" ;;
        --log=*) has_log=1 log="${argument#--log=}" ;;
        --help|-h) help=1 ;;
        esac
        arguments+=("$argument")
    done
    # The help runs nothing and writes nothing.
    if [ -z "$has_script" ] && [ -z "$help" ]; then
        [ -n "$has_trace" ] || { trace=quorvix.trace; arguments+=(--trace "$trace"); }
        [ -n "$has_log" ] || { log=quorvix.log; arguments+=(--log "$log"); }
        echo "The trace and the log go to $(shown "$trace") and $(shown "$log") (tail -f them)." >&2
    fi
    cd out
    exec "$quorvix" "${arguments[@]}"
fi
cd out
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "The phone's screen opens in a window (--scale 2 for twice the size); its trace and" >&2
    echo "log go to out/quorvix.trace and out/quorvix.log, Print Screen saves a picture in out/." >&2
    exec "$quorvix" --trace quorvix.trace --log quorvix.log
fi
echo "No display: playing docs/examples/tour.script; pictures, trace and wavrec.wav in out/" >&2
"$quorvix" --headless --script ../docs/examples/tour.script --trace tour.trace
echo "A picture of each step:" >&2
ls -1 "$PWD"/[0-9]*.png >&2
