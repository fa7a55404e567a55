#!/usr/bin/env bash
# Builds and starts the simulated phone. Any arguments go to the simulator (see docs/simulator.md);
# without any, it plays the demonstration script on the simulated clock and prints its log.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target quorvix
if [ $# -eq 0 ]; then
    mkdir -p out
    echo "Playing docs/examples/demo.script; trace in out/demo.trace" >&2
    exec build/dev/simulator/quorvix --headless --script docs/examples/demo.script \
        --trace out/demo.trace
fi
exec build/dev/simulator/quorvix "$@"
