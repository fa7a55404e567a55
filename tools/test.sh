#!/usr/bin/env bash
# Builds and runs every test. With an argument, does so for that build preset:
# dev (default), asan (AddressSanitizer and UndefinedBehaviorSanitizer) or tsan (ThreadSanitizer).
# The tests run in parallel, as many at once as there are processors, at most 8 (each may run a
# simulator of several threads, and a sanitizer's takes hundreds of MB); CTEST_PARALLEL_LEVEL
# sets another number, CMAKE_BUILD_PARALLEL_LEVEL the build's jobs. Every test keeps to its own
# scratch folder, so that any of them can run beside any other.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
tools/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
jobs="${CTEST_PARALLEL_LEVEL:-}"
if [ -z "$jobs" ]; then
    jobs="$(nproc 2>/dev/null || echo 2)"
    [ "$jobs" -le 8 ] || jobs=8
fi
ctest --preset "$preset" --output-on-failure -j "$jobs"
