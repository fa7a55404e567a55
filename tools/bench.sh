#!/usr/bin/env bash
# Runs every *.script of the given folders as a test of the simulated phone, in parallel, and
# gives one verdict: a progress line while they run, a summary at the end, one JUnit XML report
# for the whole suite, and exit code 1 when any script failed (2: nothing to run, bad usage).
#
#   tools/bench.sh [-j N] [-o OUT] [--junit FILE] DIR...
#
#   -j N          scripts at once (default: as many as there are CPUs)
#   -o OUT        where each script runs, in OUT/FOLDER/NAME/ with its log.txt, trace.txt,
#                 junit.xml and stderr.txt (default: out/bench)
#   --junit FILE  the suite's report (default: OUT/junit.xml)
#
# Each script runs headless on the simulated clock in a folder of its own, so that the files it
# writes (wavrec.wav) are its own. A NAME.trace beside NAME.script is its golden trace: the run
# must give it byte for byte (--compare). QUORVIX names the simulator to run; without it
# build/dev's is built and used.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
out="out/bench"
report=""
folders=()
usage() {
    echo "usage: tools/bench.sh [-j N] [-o OUT] [--junit FILE] DIR..." >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
    -j) [ $# -ge 2 ] || usage; jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    -o) [ $# -ge 2 ] || usage; out="$2"; shift 2 ;;
    --junit) [ $# -ge 2 ] || usage; report="$2"; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) usage ;;
    *) folders+=("$1"); shift ;;
    esac
done
[ ${#folders[@]} -gt 0 ] || usage
case "$jobs" in ''|*[!0-9]*|0) echo "tools/bench.sh: -j takes a number of scripts, 1 or more" >&2; exit 2 ;; esac

if [ -z "${QUORVIX:-}" ]; then
    (cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev --target quorvix >/dev/null) ||
        { echo "tools/bench.sh: cannot build the simulator" >&2; exit 2; }
    QUORVIX="$root/build/dev/simulator/quorvix"
fi
[ -x "$QUORVIX" ] || { echo "tools/bench.sh: no simulator at $QUORVIX" >&2; exit 2; }
QUORVIX="$(cd "$(dirname "$QUORVIX")" && pwd)/$(basename "$QUORVIX")"

scripts=()
for folder in "${folders[@]}"; do
    [ -d "$folder" ] || { echo "tools/bench.sh: no folder $folder" >&2; exit 2; }
    while IFS= read -r -d '' script; do
        scripts+=("$script")
    done < <(find "$folder" -maxdepth 1 -name '*.script' -type f -print0 | sort -z)
done
total=${#scripts[@]}
[ "$total" -gt 0 ] || { echo "tools/bench.sh: no *.script in ${folders[*]}" >&2; exit 2; }

mkdir -p "$out" || exit 2
out="$(cd "$out" && pwd)"
report="${report:-$out/junit.xml}"

# Where a script runs and what it is called in messages: FOLDER/NAME.script.
run_dir() { echo "$out/$(basename "$(dirname "$1")")/$(basename "$1" .script)"; }
label() { echo "$(basename "$(dirname "$1")")/$(basename "$1")"; }

run_one() {
    local script="$1" dir golden
    dir="$(run_dir "$script")"
    rm -rf "$dir" && mkdir -p "$dir"
    local arguments=(--headless --clock sim --script "$(cd "$(dirname "$script")" && pwd)/$(basename "$script")"
        --script-name "$(label "$script")" --log log.txt --trace trace.txt --junit junit.xml)
    golden="${script%.script}.trace"
    [ -f "$golden" ] && arguments+=(--compare "$(cd "$(dirname "$golden")" && pwd)/$(basename "$golden")")
    (cd "$dir" && DISPLAY= WAYLAND_DISPLAY= "$QUORVIX" "${arguments[@]}" </dev/null >stdout.txt 2>stderr.txt)
    echo $? > "$dir/exit.txt"
}

finished=0
failed=0
shown=""
# Counts the scripts that have ended and shows the line when it changed.
progress() {
    finished=0
    failed=0
    local each rc_file
    for each in "${scripts[@]}"; do
        rc_file="$(run_dir "$each")/exit.txt"
        if [ -s "$rc_file" ]; then
            finished=$((finished + 1))
            [ "$(cat "$rc_file")" = 0 ] || failed=$((failed + 1))
        fi
    done
    local line="$finished/$total done, $failed failed"
    [ "$line" != "$shown" ] || return 0
    shown="$line"
    if [ -t 2 ]; then
        printf '\r%s' "$line" >&2
    else
        echo "$line" >&2
    fi
}

for script in "${scripts[@]}"; do
    rm -f "$(run_dir "$script")/exit.txt"
done
running=0
for script in "${scripts[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
        progress
    fi
    run_one "$script" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n
    running=$((running - 1))
    progress
done
[ -t 2 ] && echo >&2

# The summary, and one report of every script's suite.
tests=0 failures=0 errors=0 skipped=0
suites=""
attribute() { sed -n "s/.*<testsuite [^>]* $1=\"\([0-9]*\)\".*/\1/p" "$2" | head -1; }
for script in "${scripts[@]}"; do
    dir="$(run_dir "$script")"
    rc="$(cat "$dir/exit.txt")"
    name="$(label "$script")"
    if [ "$rc" != 0 ]; then
        echo "FAILED $name (exit $rc, $dir)" >&2
        sed 's/^/    /' "$dir/stderr.txt" | head -12 >&2
    fi
    if [ -s "$dir/junit.xml" ] && grep -q '<testsuite ' "$dir/junit.xml"; then
        suites+="$(sed -n '/<testsuite /,/<\/testsuite>/p' "$dir/junit.xml")"$'\n'
        for field in tests failures errors skipped; do
            value="$(attribute "$field" "$dir/junit.xml")"
            eval "$field=\$(( $field + ${value:-0} ))"
        done
    else
        # No report: the simulator did not get to its end (a crash, a signal).
        message="$(head -c 2000 "$dir/stderr.txt" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g')"
        suites+="  <testsuite name=\"$name\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\" time=\"0\">
    <testcase classname=\"$name\" name=\"the script runs\" time=\"0\">
      <error message=\"the simulator ended with exit code $rc and no report\">$message</error>
    </testcase>
  </testsuite>"$'\n'
        tests=$((tests + 1))
        errors=$((errors + 1))
    fi
done
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites name=\"quorvix bench\" tests=\"$tests\" failures=\"$failures\" errors=\"$errors\" skipped=\"$skipped\">"
    printf '%s' "$suites"
    echo '</testsuites>'
} > "$report"
echo "$total scripts: $((total - failed)) passed, $failed failed; $tests test cases, $((failures + errors)) failed; report $report" >&2
[ "$failed" = 0 ]
