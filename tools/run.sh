#!/usr/bin/env bash
# Builds and starts the simulated phone. Any arguments go to the simulator (see docs/simulator.md).
# Without any: with a display, the phone's screen in a desktop window on real time; without one
# (a server, a container, CI), the tour of docs/examples/tour.script on the simulated clock,
# printing the log and leaving a picture of each step in out/. Either way the program's own
# files ("wavrec.wav") go to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target quorvix
if [ $# -gt 0 ]; then
    exec build/dev/simulator/quorvix "$@"
fi
mkdir -p out
cd out
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "The phone's screen opens in a window (--scale 2 for twice the size)." >&2
    exec ../build/dev/simulator/quorvix
fi
echo "No display: playing docs/examples/tour.script; pictures, trace and wavrec.wav in out/" >&2
../build/dev/simulator/quorvix --headless --script ../docs/examples/tour.script \
    --trace tour.trace
echo "A picture of each step:" >&2
ls -1 "$PWD"/[0-9]*.png >&2
