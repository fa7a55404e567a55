#!/usr/bin/env bash
# Builds the Release benchmarks and the simulator (build/release, as tools/bench-smoke.sh), measures everything the README's
# "Speed" section names in one run, and prints one table: each figure, its reference measured in
# the same run, the ratio and the goal.
#
#   tools/speed.sh [--dir FOLDER]   FOLDER: where the audio benchmark writes its files (default
#                                   /tmp; name a folder on a disk filesystem to compare)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=/tmp
while [ $# -gt 0 ]; do
    case "$1" in
    --dir) folder="$2"; shift 2 ;;
    *) echo "usage: tools/speed.sh [--dir FOLDER]" >&2; exit 2 ;;
    esac
done
tools/deps.sh time   # /usr/bin/time measures the simulator's peak memory
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIX_BUILD_BENCH=ON \
    -DQUORVIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null

work="$(mktemp -d /tmp/quorvix-speed-XXXXXX)"
trap 'rm -rf "$work"' EXIT

run_bench() { # NAME FILTER [ARGUMENT...]
    local name="$1" filter="$2"
    shift 2
    "$build/bench/$name" --benchmark_filter="$filter" --benchmark_format=json \
        --benchmark_min_time=0.3 "$@" >"$work/$name.json" 2>/dev/null
}
run_bench quorvix_video_bench 'DisplayFrameAgainstMemcpy/1440|ResizerAgainstLibyuv'
run_bench quorvix_screen_bench 'ComposeVideoWithPip|ComposeNextPatternFrame'
# The ring's and the writer's figures are the median of several repetitions, each its best
# round.
QUORVIX_BENCH_DIR="$folder" run_bench quorvix_audio_bench 'WriteWaveFileFiveSeconds' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
mv "$work/quorvix_audio_bench.json" "$work/quorvix_wave_bench.json"
run_bench quorvix_audio_bench 'RingWriteReadBlock|RingLockPairs' --benchmark_repetitions=9 \
    --benchmark_report_aggregates_only=true

# The simulator on the simulated clock, headless: video with the PIP and the digital loopback
# for one and for ten minutes (peak memory and wall time), and a five-second "Record Wave" (the
# best of nine runs with it against the best of nine of the same script without it).
soak() { # MINUTES
    printf 'wait 500\nmenu 40005\nwait 500\nmenu 40056\nwait 500\nmenu 40031\nwait %d\nquit\n' \
        $(($1 * 60000)) >"$work/soak-$1.script"
}
soak 1
soak 10
# The same runs when the trace is read back: an expectation that looks at the whole trace at
# the end (and fails, naming the nearest records), and the lines typed at the console.
for minutes in 1 10; do
    sed 's/^quit$/expect trace no such record\nquit/' "$work/soak-$minutes.script" \
        >"$work/expect-$minutes.script"
done
printf 'wait 500\nmenu 40022\nwait 6000\nquit\n' >"$work/record.script"
printf 'wait 500\nwait 6000\nquit\n' >"$work/idle.script"
quorvix="$PWD/$build/simulator/quorvix"
measure() { # SCRIPT -> "peak-kB wall-s" (a failed expectation's exit code is expected)
    (cd "$work" && DISPLAY= WAYLAND_DISPLAY= /usr/bin/time -f '%M %e' -o "$work/time.txt" \
        "$quorvix" --headless --clock sim --script "$1" >/dev/null 2>&1) || true
    tail -n 1 "$work/time.txt" # after "Command exited with non-zero status" when it did
}
read -r rss1 _ < <(measure soak-1.script)
read -r rss10 _ < <(measure soak-10.script)
# The ten-minute run against its floor, the program's own 36,000 frame copies as a memcpy loop:
# the two take turns, three times each, and each keeps its best, so that a loaded machine bends
# them alike. The run's context switches (its threads' waits, and the givers a wake-up took the
# processor from) come with it, priced at the kernel's cost of a bare hand-over of the turn; the
# floor's copies made into four buffers in turn, as the program's are, are shown beside the
# floor; and a run of a script that only quits gives the start-up's share.
timed_run() { # SCRIPT -> "wall-s voluntary-switches involuntary-switches"
    local start end
    start=$EPOCHREALTIME
    (cd "$work" && DISPLAY= WAYLAND_DISPLAY= /usr/bin/time -f '%w %c' -o "$work/switches.txt" \
        "$quorvix" --headless --clock sim --script "$1" >/dev/null 2>&1)
    end=$EPOCHREALTIME
    echo "$(python3 -c "print($end - $start)") $(tail -n 1 "$work/switches.txt")"
}
printf 'quit\n' >"$work/quit.script"
wall10=999999
floor10=999999
four10=999999
handover_ns=999999
start_s=999999
for _ in 1 2 3; do
    "$build/bench/quorvix_video_bench" --benchmark_filter='TenMinutesOf|TurnHandOvers' \
        --benchmark_format=json >"$work/floor.json" 2>/dev/null
    read -r floor10 four10 handover_ns < <(python3 -c "
import json
b = {x['name'].split('/')[0]: x for x in json.load(open('$work/floor.json'))['benchmarks']}
print(min(b['TenMinutesOfFrameCopies']['seconds'], $floor10),
      min(b['TenMinutesOfCopiesIntoFourBuffers']['seconds'], $four10),
      min(b['TurnHandOversOnOneProcessor']['ns'], $handover_ns))")
    read -r seconds switches10 preempted10 < <(timed_run soak-10.script)
    wall10=$(python3 -c "print(min($seconds, $wall10))")
    read -r seconds _ < <(timed_run quit.script)
    start_s=$(python3 -c "print(min($seconds, $start_s))")
done
read -r expect1 _ < <(measure expect-1.script)
read -r expect10 _ < <(measure expect-10.script)
console_rss() { # MINUTES: the peak kB of the soak's lines typed at the console
    (cd "$work" && DISPLAY= WAYLAND_DISPLAY= /usr/bin/time -f '%M' -o "$work/time.txt" \
        "$quorvix" --headless --clock sim --console <"$work/soak-$1.script" >/dev/null 2>&1)
    tail -n 1 "$work/time.txt" # after "Command exited with non-zero status" when it did
}
console1=$(console_rss 1)
console10=$(console_rss 10)
run_ms() { # SCRIPT: one run's wall time in ms
    local start end
    start=$EPOCHREALTIME
    (cd "$work" && DISPLAY= WAYLAND_DISPLAY= "$quorvix" --headless --clock sim --script "$1" \
        >/dev/null 2>&1)
    end=$EPOCHREALTIME
    python3 -c "print(int(round(($end - $start) * 1000)))"
}
# The two scripts take turns, nine runs each, and each keeps its best: the program's start-up
# (loading its libraries) is in both and drops out.
record_ms=999999
idle_ms=999999
for _ in 1 2 3 4 5 6 7 8 9; do
    ms=$(run_ms record.script)
    [ "$ms" -lt "$record_ms" ] && record_ms=$ms
    ms=$(run_ms idle.script)
    [ "$ms" -lt "$idle_ms" ] && idle_ms=$ms
done

python3 - "$work" "$rss1" "$rss10" "$wall10" "$record_ms" "$idle_ms" "$folder" \
    "$expect1" "$expect10" "$console1" "$console10" "$floor10" "$switches10" "$start_s" \
    "$preempted10" "$four10" "$handover_ns" <<'PY'
import json, os, platform, sys
(work, rss1, rss10, wall10, record_ms, idle_ms, folder, expect1, expect10, console1,
 console10, floor10, switches10, start_s, preempted10, four10, handover_ns) = sys.argv[1:]
def bench(name, run):
    with open(os.path.join(work, name + ".json")) as f:
        data = json.load(f)
    for b in data["benchmarks"]:
        if b["name"].startswith(run):
            return b, data["context"]
    raise SystemExit("no benchmark " + run)
rows = []
def row(figure, value, reference, ratio, goal, ok):
    # A row without a goal (ok None) only shows a figure beside another.
    rows.append((figure, value, reference, ratio, goal,
                 "-" if ok is None else "yes" if ok else "NO"))
b, context = bench("quorvix_video_bench", "ResizerAgainstLibyuv")
row("resizer 720x480 to 320x240", "%.1f us" % b["resizer_us"],
    "libyuv ARGBScale %.1f us" % b["argb_us"], "%.2f x" % b["x_argb"], "<= 1.0 x",
    b["x_argb"] <= 1.0)
b, _ = bench("quorvix_audio_bench", "RingWriteReadBlock_median")
# The ring against the fastest of the rings a user would pick, each over the same storage in the
# same loop; the copies alone through ring-sized storage and through a small buffer (which stays
# in the first-level cache) show what any ring must spend.
peers = (("std::mutex ring", "mutex_ring_ns"), ("two-atomic SPSC ring", "two_atomic_ring_ns"),
         ("boost spsc_queue", "boost_spsc_ns"))
fastest = min(peers, key=lambda p: b[p[1]])
row("AudioRing write+read 8,820 B", "%.0f ns" % b["best_ns"],
    "fastest peer, %s %.0f ns" % (fastest[0], b[fastest[1]]),
    "%.2f x" % b["x_fastest_peer"], "<= 1.0 x", b["x_fastest_peer"] <= 1.0)
for name, key in peers:
    row("  against the " + name, "%.0f ns" % b["best_ns"], "%s %.0f ns" % (name, b[key]),
        "%.2f x" % (b["best_ns"] / b[key]), "-", None)
row("  against two copies via ring-sized memory", "%.0f ns" % b["best_ns"],
    "two memcpys %.0f ns" % b["ring_sized_memcpy_ns"], "%.2f x" % b["x_ring_sized_memcpy"], "-",
    None)
row("  against a hot small buffer", "%.0f ns" % b["best_ns"],
    "two memcpys %.0f ns" % b["two_memcpy_ns"], "%.2f x" % b["x_two_memcpy"], "-", None)
# What the program's lock adds: its two enter-leave pairs against two of an exchange lock.
lock, _ = bench("quorvix_audio_bench", "RingLockPairs_median")
row("  its lock, two enter-leave pairs", "%.1f ns" % lock["best_ns"],
    "exchange lock %.1f ns" % lock["exchange_lock_ns"], "%.2f x" % lock["x_exchange_lock"], "-",
    None)
for what, one, ten in (("peak memory, 10 vs 1 sim minute", rss1, rss10),
                       ("  the same, the trace checked at the end", expect1, expect10),
                       ("  the same, typed at the console", console1, console10)):
    row(what, "%.1f MB" % (int(ten) / 1024), "%.1f MB" % (int(one) / 1024),
        "%+.2f MB" % ((int(ten) - int(one)) / 1024), "<= +1 MB", int(ten) - int(one) <= 1024)
row("10 sim minutes, video+PIP+loopback", "%.2f s wall" % float(wall10), "600 s simulated",
    "%.0f x faster" % (600 / max(float(wall10), 0.001)), "<= 3 s", float(wall10) <= 3.0)
row("  against its floor", "%.3f s wall" % float(wall10),
    "36,000 frame memcpys %.3f s" % float(floor10), "%.2f x" % (float(wall10) / float(floor10)),
    "<= 1.5 x", float(wall10) <= 1.5 * float(floor10))
row("  the same less the start-up", "%.3f s" % (float(wall10) - float(start_s)),
    "start-up (quit at once) %.3f s" % float(start_s),
    "%.2f x" % ((float(wall10) - float(start_s)) / float(floor10)), "-", None)
row("  the floor's copies into four buffers in turn", "%.3f s" % float(four10),
    "36,000 frame memcpys %.3f s" % float(floor10), "%.2f x" % (float(four10) / float(floor10)),
    "-", None)
switches = int(switches10) + int(preempted10)
row("  thread switches", "%.0f a sim second" % (switches / 600),
    "%d waits, %d preempted in 600 s" % (int(switches10), int(preempted10)), "-", "-", None)
row("  the switches at a bare hand-over's cost", "%.3f s" % (switches * float(handover_ns) / 1e9),
    "one hand-over %.2f us" % (float(handover_ns) / 1000), "-", "-", None)
recording = int(record_ms) - int(idle_ms)
row("5 s Record Wave (sim clock)", "%+d ms wall" % recording,
    "the run without it %d ms" % int(idle_ms), "-", "< 50 ms", recording < 50)
b, _ = bench("quorvix_screen_bench", "ComposeVideoWithPip")
# The composition's goal is set against a memcpy of one 720 x 480 UYVY frame; the screen's own
# memcpy, 2.2 times the bytes, is shown beside it, and so are the same work done with libyuv
# (which rounds the conversion differently), the SSE2 path of processors without AVX2 and a new
# picture of the camera's pattern, of which only the changed rows are composed again.
row("compose 800x480 with video+PIP (%s)" % b.get("label", "?"), "%.0f us" % (b["best_ns"] / 1000),
    "memcpy of a 720x480 UYVY frame %.1f us" % (b["frame_memcpy_ns"] / 1000),
    "%.1f x" % b["x_frame_memcpy"], "<= 25 x", b["x_frame_memcpy"] <= 25)
row("  the same against the screen's memcpy", "%.0f us" % (b["best_ns"] / 1000),
    "memcpy of the screen %.1f us" % (b["screen_memcpy_ns"] / 1000),
    "%.1f x" % b["x_screen_memcpy"], "-", None)
row("  the same work done with libyuv", "%.0f us" % (b["best_ns"] / 1000),
    "libyuv %.0f us" % (b["libyuv_ns"] / 1000), "%.2f x" % b["x_libyuv"], "-", None)
b, _ = bench("quorvix_screen_bench", "ComposeVideoWithPipOnPath/sse2")
if "best_ns" in b:
    row("  on the SSE2 path", "%.0f us" % (b["best_ns"] / 1000),
        "memcpy of the frame %.1f us" % (b["frame_memcpy_ns"] / 1000),
        "%.1f x" % b["x_frame_memcpy"], "-", None)
b, _ = bench("quorvix_screen_bench", "ComposeNextPatternFrame")
row("  the pattern's next frame (%d rows)" % b["rows_composed"], "%.0f us" % (b["best_ns"] / 1000),
    "memcpy of the frame %.1f us" % (b["frame_memcpy_ns"] / 1000),
    "%.1f x" % b["x_frame_memcpy"], "-", None)
b, _ = bench("quorvix_video_bench", "DisplayFrameAgainstMemcpy/1440")
row("DisplayFrame, pitch 1440", "%.1f us" % (b["real_time"] / {"ns": 1000, "us": 1, "ms": 0.001}[b["time_unit"]]),
    "memcpy of the frame %.1f us" % (b["memcpy_ns"] / 1000),
    "%.3f x" % b["x_memcpy"], "<= 1.05 x", b["x_memcpy"] <= 1.05)
b, _ = bench("quorvix_wave_bench", "WriteWaveFileFiveSeconds_median")
row("WAV writer, 882,046 B (%s)" % folder, "%.0f us" % (b["best_ns"] / 1000),
    "one POSIX write %.0f us" % (b["posix_write_ns"] / 1000), "%.3f x" % b["x_posix_write"],
    "<= 1.05 x", b["x_posix_write"] <= 1.05)
row("WAV writer against libsndfile", "%.0f us" % (b["best_ns"] / 1000),
    "libsndfile %.0f us" % (b["libsndfile_ns"] / 1000), "%.3f x" % b["x_libsndfile"],
    "< 1 x", b["x_libsndfile"] < 1.0)
row("  against its own system calls", "%.0f us" % (b["best_ns"] / 1000),
    "made directly %.0f us" % (b["writer_calls_ns"] / 1000), "%.3f x" % b["x_writer_calls"],
    "-", None)
row("  one writev of the file", "%.0f us" % (b["writev_ns"] / 1000),
    "one POSIX write %.0f us" % (b["posix_write_ns"] / 1000),
    "%.3f x" % b["writev_x_posix_write"], "-", None)
widths = [max(len(r[i]) for r in rows + [("figure", "value", "reference", "ratio", "goal", "met")]) for i in range(6)]
def line(r):
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
cpu = "?"
try:
    with open("/proc/cpuinfo") as f:
        cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
except (OSError, StopIteration):
    pass
print("machine: %s, %d processors, load %.1f; %s" % (cpu, os.cpu_count(), os.getloadavg()[0], platform.platform()))
line(("figure", "value", "reference", "ratio", "goal", "met"))
for r in rows:
    line(r)
PY
