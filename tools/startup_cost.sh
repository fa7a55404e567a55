#!/usr/bin/env bash
# Measures what a simulator process costs before its script starts: the libraries it loads, its
# resident memory when main() starts and at its peak in a one-line run, and the wall time from
# its start to its first script line. Each figure is also given for a run with a real camera
# (a generated graph), which opens FFmpeg's camera source.
#
#   tools/startup_cost.sh [--runs N]     N: runs timed of each kind (default 30)
#
# The first line is `expect log` of a line the log never has: it fails at once and says so on
# stderr, and the time is taken when that message arrives. The memory at main() comes from a
# small preloaded library that reads /proc/self/status before main runs (after every library's
# own start-up). QUORVIX names the simulator; without it build/dev's is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=30
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: tools/startup_cost.sh [--runs N]" >&2; exit 2 ;;
    esac
done
if [ -z "${QUORVIX:-}" ]; then
    (cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev --target quorvix >/dev/null)
    QUORVIX="$root/build/dev/simulator/quorvix"
fi
tools_deps() { "$root/tools/deps.sh" time >/dev/null; } # /usr/bin/time: the peak memory
tools_deps
work="$(mktemp -d /tmp/quorvix-startup-XXXXXX)"
trap 'rm -rf "$work"' EXIT
printf 'expect log a line this log never has\n' >"$work/first.script"
cat >"$work/at_main.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
typedef int (*Main)(int, char**, char**);
typedef int (*Start)(Main, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
static Main realMain;
static int AtMain(int argc, char** argv, char** envp) {
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    while (status != NULL && fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, "VmRSS:", 6) == 0 || strncmp(line, "RssAnon:", 8) == 0 ||
            strncmp(line, "RssFile:", 8) == 0) {
            fprintf(stderr, "at main %s", line);
        }
    }
    if (status != NULL) fclose(status);
    return realMain(argc, argv, envp);
}
int __libc_start_main(Main main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd) {
    Start start = (Start)dlsym(RTLD_NEXT, "__libc_start_main");
    realMain = main;
    return start(AtMain, argc, argv, init, fini, rtldFini, stackEnd);
}
EOF
cc -shared -fPIC -O2 -o "$work/at_main.so" "$work/at_main.c" -ldl

camera=(--camera "lavfi:color=c=red:size=64x48")
echo "simulator: $QUORVIX; $(nproc) processors, load average $(cut -d' ' -f1 /proc/loadavg); $(date -u +%Y-%m-%d)"
echo "libraries the program needs (ldd): $(ldd "$QUORVIX" | grep -c '=>')"
for kind in simulated camera; do
    options=()
    [ "$kind" = simulated ] || options=("${camera[@]}")
    cd "$work"
    # The runs end with the first line's failure, exit code 1.
    libraries=$( (DISPLAY= WAYLAND_DISPLAY= LD_DEBUG=files "$QUORVIX" --headless \
        --script first.script "${options[@]}" 2>&1 >/dev/null || true) | grep -c 'calling init:')
    at_main=$( (DISPLAY= WAYLAND_DISPLAY= LD_PRELOAD="$work/at_main.so" "$QUORVIX" --headless \
        --script first.script "${options[@]}" 2>&1 >/dev/null || true) | sed -n 's/^at main //p' |
        awk '{ printf "%s%s %.1f MB", sep, $1, $2 / 1024; sep = ", " }')
    DISPLAY= WAYLAND_DISPLAY= /usr/bin/time -f '%M' -o "$work/peak.txt" "$QUORVIX" --headless \
        --script first.script "${options[@]}" >/dev/null 2>&1 || true
    peak=$(tail -n 1 "$work/peak.txt")
    first=$(python3 - "$QUORVIX" "$runs" "${options[@]}" <<'PY'
import os, statistics, subprocess, sys, time
program, runs, options = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="")
times = []
for _ in range(runs):
    start = time.perf_counter()
    child = subprocess.Popen([program, "--headless", "--script", "first.script"] + options,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    line = child.stderr.readline()
    times.append((time.perf_counter() - start) * 1000)
    child.communicate()
    if b"first.script:1:" not in line:
        raise SystemExit("the first line did not answer: %r" % line)
times.sort()
print("median %.1f ms (%.1f to %.1f ms over %d runs)" % (
    statistics.median(times), times[0], times[-1], runs))
PY
)
    echo "$kind devices: $libraries libraries loaded; at main: $at_main; peak $(awk '{ printf "%.1f MB", $1 / 1024 }' <<<"$peak"); to the first script line: $first"
done
