#!/usr/bin/env bash
# Plays every script of docs/examples (and its bench/) headless on the simulated clock, each in a
# folder of its own under OUT, and keeps what it leaves: trace.txt, log.txt, stdout.txt,
# stderr.txt, exit.txt and the files the script wrote (pictures, recordings); a script's
# NAME.references/ folder is copied beside it first, as tools/bench.sh does.
#
#   tools/examples.sh OUT               play them into OUT (made afresh)
#   tools/examples.sh --compare A B     say which files of two such folders differ; exit 1 if any
#
# A change that should not change behaviour keeps these byte-identical: play them before and
# after it, then compare the two folders. QUORVIX names the simulator to run (default:
# build/dev's, built first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = "--compare" ]; then
    [ $# -eq 3 ] || { echo "usage: tools/examples.sh --compare A B" >&2; exit 2; }
    if diff -r -q "$2" "$3"; then
        echo "tools/examples.sh: $2 and $3 are byte-identical" >&2
        exit 0
    fi
    exit 1
fi
[ $# -eq 1 ] || { echo "usage: tools/examples.sh OUT | --compare A B" >&2; exit 2; }
out="$1"
if [ -z "${QUORVIX:-}" ]; then
    (cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev --target quorvix >/dev/null)
    QUORVIX="$root/build/dev/simulator/quorvix"
fi
rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
status=0
while IFS= read -r -d '' script; do
    name="${script#"$root"/docs/examples/}"
    dir="$out/${name%.script}"
    mkdir -p "$dir"
    # A script's reference pictures come with it, as tools/bench.sh brings them.
    references="${script%.script}.references"
    [ ! -d "$references" ] || cp -R "$references" "$dir/"
    (cd "$dir" && DISPLAY= WAYLAND_DISPLAY= "$QUORVIX" --headless --clock sim --script "$script" \
        --log log.txt --trace trace.txt </dev/null >stdout.txt 2>stderr.txt; echo $? >exit.txt) ||
        status=1
done < <(find "$root/docs/examples" -name '*.script' -type f -print0 | sort -z)
exit "$status"
