#!/usr/bin/env bash
# Writes the list of request names in docs/trace.md afresh from the simulated drivers' tables
# (between its marker lines). Run it after changing a driver's table; the tests fail while the
# committed list differs from what this writes.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target quorvix_request_names
build/dev/tools/request_names/quorvix_request_names docs/trace.md
echo "docs/trace.md: request names written" >&2
