#!/usr/bin/env bash
# Builds and starts the simulated phone, always in out/ (created if need be), so that the
# program's own files ("wavrec.wav") and the snapshot key's pictures land there. Any arguments
# go to the simulator (see docs/simulator.md); the files they name are taken from where the
# command was typed. An interactive run (no --script) gets its trace and log in out/ too
# (out/quorvix.trace, out/quorvix.log) unless --trace or --log say otherwise.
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

if [ $# -gt 0 ]; then
    arguments=()
    takes_file="" takes_camera=""
    has_script="" has_trace="" has_log="" help=""
    for argument in "$@"; do
        if [ -n "$takes_file" ] && [ "$argument" != "-" ] && [ "${argument#/}" = "$argument" ]; then
            argument="$here/$argument"
        fi
        # --camera file:PATH names a file as well.
        if [ -n "$takes_camera" ] && [ "${argument#file:}" != "$argument" ] &&
            [ "${argument#file:/}" = "$argument" ]; then
            argument="file:$here/${argument#file:}"
        fi
        takes_file="" takes_camera=""
        case "$argument" in
        --camera) takes_camera=1 ;;
        --script) has_script=1; takes_file=1 ;;
        --trace) has_trace=1; takes_file=1 ;;
        --log) has_log=1; takes_file=1 ;;
        --snapshot-on-exit|--junit|--compare) takes_file=1 ;;
        --help|-h) help=1 ;;
        esac
        arguments+=("$argument")
    done
    # The help runs nothing and writes nothing.
    if [ -z "$has_script" ] && [ -z "$help" ]; then
        [ -n "$has_trace" ] || arguments+=(--trace quorvix.trace)
        [ -n "$has_log" ] || arguments+=(--log quorvix.log)
        echo "The trace and the log go to out/quorvix.trace and out/quorvix.log (tail -f them)." >&2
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
