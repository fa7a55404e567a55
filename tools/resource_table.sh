#!/usr/bin/env bash
# Writes docs/menus_and_dialogs.md afresh from the compiled resources and
# tools/resource_table/notes.txt. Run it after changing a menu, a dialog or a note; the tests
# fail while the committed file differs from what this writes.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target quorvix_resource_table
build/dev/tools/resource_table/quorvix_resource_table tools/resource_table/notes.txt \
    > docs/menus_and_dialogs.md
echo "docs/menus_and_dialogs.md written" >&2
