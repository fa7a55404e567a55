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
benches=(quorvix_bench quorvix_screen_bench quorvix_audio_bench quorvix_video_bench)
cmake --build "$build" --target "${benches[@]}"
for name in "${benches[@]}"; do
    bench="$build/bench/$name"
    echo "== $name"
    "$bench" --benchmark_min_time=0.01 --benchmark_repetitions=1 >/dev/null
done
echo "benchmarks: all ran"
