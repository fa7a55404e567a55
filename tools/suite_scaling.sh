#!/usr/bin/env bash
# Measures how the suite runner scales with processors: the scripts of docs/examples/bench/,
# copied over and over into a folder of 64 scripts made for the measurement, run by
# `tools/bench.sh -j N` for N = 1, 2, 4, 8 and every processor of the set, each N several times.
# Prints the scripts per second of each run, their best and median, and the median against
# N x the median at N = 1 (the goal: at least 0.8 x linear up to the number of processors).
#
#   tools/suite_scaling.sh [--cpus LIST] [--repeat R] [--scripts COUNT]
#
#   --cpus LIST     the processors the suite may use, as taskset(1) takes them ("0-7", "2,3");
#                   default: every one this process may use
#   --repeat R      runs of each N (default 3); their spread shows how steady the machine was
#   --scripts COUNT the size of the suite (default 64)
#
# Other work on the machine takes processors too: the load average and how busy the set's
# processors were during each run (from /proc/stat, the suite's own work included) are printed
# beside the figures, with the processor time the suite took over its wall time (the processors
# it got of the set) and its rate per processor got against -j 1's. QUORVIX names the simulator to run; without it build/dev's is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

cpus="" repeat=3 count=64
while [ $# -gt 0 ]; do
    case "$1" in
    --cpus) cpus="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --scripts) count="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: tools/suite_scaling.sh [--cpus LIST] [--repeat R] [--scripts COUNT]" >&2; exit 2 ;;
    esac
done
case "$repeat$count" in
*[!0-9]*|'') echo "tools/suite_scaling.sh: --repeat and --scripts take whole numbers" >&2; exit 2 ;;
esac
[ -n "$cpus" ] || cpus="$(taskset -pc $$ | sed 's/.*: //')"
# The processors of the set, one number a line.
list="$(python3 -c '
import sys
cpus = set()
for part in sys.argv[1].split(","):
    low, _, high = part.partition("-")
    cpus.update(range(int(low), int(high or low) + 1))
print("\n".join(map(str, sorted(cpus))))' "$cpus")" ||
    { echo "tools/suite_scaling.sh: --cpus takes a list such as 0-7 or 2,3" >&2; exit 2; }
cores=$(echo "$list" | wc -l)

"$root/tools/deps.sh" time >/dev/null # /usr/bin/time: the suite's processor time
if [ -z "${QUORVIX:-}" ]; then
    (cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev --target quorvix >/dev/null)
    QUORVIX="$root/build/dev/simulator/quorvix"
fi
export QUORVIX

work="$(mktemp -d /tmp/quorvix-scaling-XXXXXX)"
trap 'rm -rf "$work"' EXIT
# The suite: the bench scripts in turn, each copy with its golden trace and its references
# (renamed with it, and so named in its lines).
mkdir "$work/suite"
mapfile -t originals < <(find "$root/docs/examples/bench" -maxdepth 1 -name '*.script' | sort)
for ((i = 0; i < count; i++)); do
    script="${originals[i % ${#originals[@]}]}"
    base="${script%.script}"
    name="$(printf '%02d-%s' "$i" "$(basename "$base")")"
    old="$(basename "$base").references/"
    sed "s|$old|$name.references/|g" "$script" >"$work/suite/$name.script"
    [ ! -f "$base.trace" ] || cp "$base.trace" "$work/suite/$name.trace"
    [ ! -d "$base.references" ] || cp -R "$base.references" "$work/suite/$name.references"
done

# The busy and total jiffies of the set's processors, from /proc/stat.
busy_total() {
    awk -v set="$(echo "$list" | tr '\n' ' ')" '
        BEGIN { n = split(set, c, " "); for (i = 1; i <= n; i++) want["cpu" c[i]] = 1 }
        $1 in want { t = 0; for (i = 2; i <= NF; i++) t += $i; busy += t - $5 - $6; total += t }
        END { print busy, total }' /proc/stat
}

levels=()
for n in 1 2 4 8 "$cores"; do
    [ "$n" -le "$cores" ] || continue
    [[ " ${levels[*]} " == *" $n "* ]] || levels+=("$n")
done

read -r load1 _ </proc/loadavg
echo "machine: $(nproc --all) processors, load average $load1 at the start; the set: $cpus ($cores processors); $count scripts; $(date -u +%Y-%m-%d)"
results="$work/results.txt"
for ((round = 1; round <= repeat; round++)); do
    for n in "${levels[@]}"; do
        read -r busy0 total0 < <(busy_total)
        start=$EPOCHREALTIME
        rm -rf "$work/out" # each run's folders made afresh, as in a fresh clone
        taskset -c "$cpus" /usr/bin/time -f '%U %S' -o "$work/cpu.txt" \
            "$root/tools/bench.sh" -j "$n" -o "$work/out" "$work/suite" >"$work/bench.txt" 2>&1 ||
            { echo "tools/suite_scaling.sh: the suite failed at -j $n:" >&2; tail -20 "$work/bench.txt" >&2; exit 1; }
        end=$EPOCHREALTIME
        read -r busy1 total1 < <(busy_total)
        read -r user system < <(tail -n 1 "$work/cpu.txt")
        python3 -c '
import sys
n, count, start, end, busy0, total0, busy1, total1, user, system = sys.argv[1:]
wall = float(end) - float(start)
busy = (int(busy1) - int(busy0)) / max(int(total1) - int(total0), 1)
print(n, "%.3f" % (int(count) / wall), "%.2f" % wall, "%.0f" % (100 * busy),
      "%.2f" % (float(user) + float(system)))' \
            "$n" "$count" "$start" "$end" "$busy0" "$total0" "$busy1" "$total1" "$user" \
            "$system" >>"$results"
        tail -n 1 "$results" | awk '{ printf "  -j %-3s %7s scripts/s  %6s s  set %s%% busy  %s s of processor\n", $1, $2, $3, $4, $5 }'
    done
done
read -r load2 _ </proc/loadavg
echo "load average $load2 at the end"
python3 - "$results" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    n, rate, wall, busy, cpu = line.split()
    runs.setdefault(int(n), []).append((float(rate), int(busy), float(cpu) / float(wall)))
base = statistics.median(r for r, _, _ in runs[1])
# "processors got": the suite's processor time over its wall time, what it had of the set beside
# the machine's other work; "x got" is the median rate per processor got against -j 1's, which
# is 1.0 when the suite scales with the processors it is given.
base_per = statistics.median(r / u for r, _, u in runs[1])
print("%4s  %9s  %9s  %17s  %9s  %12s  %14s  %s" % (
    "-j", "median/s", "best/s", "runs/s", "x linear", "set busy", "processors got", "x got"))
for n in sorted(runs):
    rates = sorted(r for r, _, _ in runs[n])
    busy = sorted(b for _, b, _ in runs[n])
    used = sorted(u for _, _, u in runs[n])
    per = statistics.median(r / u for r, _, u in runs[n])
    median = statistics.median(rates)
    print("%4d  %9.1f  %9.1f  %17s  %9.2f  %12s  %14s  %.2f" % (
        n, median, rates[-1], "%.1f to %.1f" % (rates[0], rates[-1]), median / (n * base),
        "%d to %d %%" % (busy[0], busy[-1]), "%.1f to %.1f" % (used[0], used[-1]),
        per / base_per))
PY
