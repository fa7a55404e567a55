#!/usr/bin/env bash
# Builds and runs every test. With an argument, does so for that build preset:
# dev (default), asan (AddressSanitizer and UndefinedBehaviorSanitizer) or tsan (ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
tools/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" --output-on-failure
