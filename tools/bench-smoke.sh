#!/usr/bin/env bash
# Builds the benchmarks as a user's plain Release build does (no warnings-as-errors, no tests)
# and runs each benchmark once, briefly, so that they keep building and running. The figures of
# this run mean nothing; tools/speed.sh is the one that measures.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIX_BUILD_BENCH=ON \
    -DQUORVIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"
for bench in "$build"/bench/quorvix_*bench; do
    echo "== $(basename "$bench")"
    "$bench" --benchmark_min_time=0.01 --benchmark_repetitions=1 >/dev/null
done
echo "benchmarks: all ran"
