#!/usr/bin/env bash
# Measures only the ten-minute row of tools/speed.sh, quicker and with more runs: ten simulated
# minutes of video, PIP and loopback against the floor (the program's 36,000 frame copies as a
# memcpy loop, TenMinutesOfFrameCopies) and against the start-up (a script that only quits).
# Beside the floor, the same copies into four buffers in turn as the program makes them
# (TenMinutesOfCopiesIntoFourBuffers), and the run's thread switches at the kernel's cost of a
# bare hand-over of the turn between two threads on one processor (TurnHandOversOnOneProcessor).
# Floor, run and start-up take turns RUNS times, and each keeps its best, so that a loaded
# machine bends them alike. The runs' processor time (user and system, all threads) is shown
# beside their wall time: the simulated run keeps to one processor, so the two differ by the
# time other programs had that processor, and the processor time is the steadier one on a busy
# machine. Several simulators may be named, to hold two builds side by side in
# the same turns (each gets its own run and start-up, both against the one floor).
#
#   tools/soak_speed.sh [--runs RUNS] [SIMULATOR...]   RUNS default 5; SIMULATOR default
#                                                      build/release's (built first)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
if [ "${1:-}" = "--runs" ]; then
    runs="$2"
    shift 2
fi
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIX_BUILD_BENCH=ON \
    -DQUORVIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quorvix quorvix_video_bench >/dev/null
simulators=("$@")
[ ${#simulators[@]} -gt 0 ] || simulators=("$PWD/$build/simulator/quorvix")
for i in "${!simulators[@]}"; do
    simulators[i]="$(realpath "${simulators[i]}")"
done

work="$(mktemp -d /tmp/quorvix-soak-XXXXXX)"
trap 'rm -rf "$work"' EXIT
printf 'wait 500\nmenu 40005\nwait 500\nmenu 40056\nwait 500\nmenu 40031\nwait 600000\nquit\n' \
    >"$work/soak.script"
printf 'quit\n' >"$work/quit.script"

timed_run() { # SIMULATOR SCRIPT -> "wall-s processor-s voluntary-switches involuntary-switches"
    (cd "$work" && DISPLAY= WAYLAND_DISPLAY= python3 -c '
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
wall = time.monotonic() - start
print(wall, usage.ru_utime + usage.ru_stime, usage.ru_nvcsw, usage.ru_nivcsw)' \
        "$1" --headless --clock sim --script "$2")
}
floor=999999
four=999999
handover=999999
declare -a wall cpu start startcpu vol invol
for i in "${!simulators[@]}"; do
    wall[i]=999999
    cpu[i]=999999
    start[i]=999999
    startcpu[i]=999999
done
for _ in $(seq "$runs"); do
    "$build/bench/quorvix_video_bench" --benchmark_filter='TenMinutesOf|TurnHandOvers' \
        --benchmark_format=json >"$work/floor.json" 2>/dev/null
    read -r floor four handover < <(python3 -c "
import json
b = {x['name'].split('/')[0]: x for x in json.load(open('$work/floor.json'))['benchmarks']}
print(min(b['TenMinutesOfFrameCopies']['seconds'], $floor),
      min(b['TenMinutesOfCopiesIntoFourBuffers']['seconds'], $four),
      min(b['TurnHandOversOnOneProcessor']['ns'], $handover))")
    for i in "${!simulators[@]}"; do
        read -r seconds processor vol[i] invol[i] < <(timed_run "${simulators[i]}" soak.script)
        wall[i]=$(python3 -c "print(min($seconds, ${wall[i]}))")
        cpu[i]=$(python3 -c "print(min($processor, ${cpu[i]}))")
        read -r seconds processor _ _ < <(timed_run "${simulators[i]}" quit.script)
        start[i]=$(python3 -c "print(min($seconds, ${start[i]}))")
        startcpu[i]=$(python3 -c "print(min($processor, ${startcpu[i]}))")
    done
done
echo "floor (36,000 frame memcpys): $floor s; the same into four buffers in turn, as the program's: $four s ($(python3 -c "print('%.2f' % ($four / $floor))") x); best of $runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!simulators[@]}"; do
    python3 -c "
w, s, f, c, sc = ${wall[i]}, ${start[i]}, $floor, ${cpu[i]}, ${startcpu[i]}
print('%s:\n  wall %.3f s, %.2f x the floor; start-up %.3f s; less it %.3f s, %.2f x'
      % ('${simulators[i]}', w, w / f, s, w - s, (w - s) / f))
print('  processor time %.3f s, %.2f x the floor; start-up %.3f s; less it %.3f s, %.2f x'
      % (c, c / f, sc, c - sc, (c - sc) / f))
switches = ${vol[i]} + ${invol[i]}
print('  thread switches %d voluntary + %d involuntary, %.0f a simulated second; at %.2f us a bare hand-over, %.3f s'
      % (${vol[i]}, ${invol[i]}, switches / 600, $handover / 1000, switches * $handover / 1e9))"
done
