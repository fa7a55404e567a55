#!/usr/bin/env bash
# Checks the application against the Windows SDK's headers (MinGW-w64's, a freely licensed
# implementation of them), with the CE 5.0 declarations of platform/sdk/ce/ beside them:
#   1. every file of the application folders compiles, unchanged, with the 32-bit compiler (like
#      the phone: 4-byte pointers and handles) and the 64-bit one, over platform/sdk/platform/*.h,
#      which stand in for platform/*.h;
#   2. every name that platform/*.h declares is one the SDK's headers or CE's declare;
#   3. tests/sdk/platform_agrees_with_sdk.cpp: the constants and records that platform/*.h and
#      the SDK both declare agree in value, size and member offsets.
# Nothing is linked: these are syntax checks. The program's own build never sees these headers.
#
#   tools/sdk-check.sh                 run the checks (the compilers must be installed:
#                                      tools/deps.sh installs them)
#   tools/sdk-check.sh --skip-missing  exit 77 (skipped) when a compiler is missing (ctest)
# (--compile CXX ARGS... is one compile of step 1, which the script runs four at a time.)
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."

compilers=(i686-w64-mingw32-g++ x86_64-w64-mingw32-g++)
for cxx in "${compilers[@]}"; do
    if ! command -v "$cxx" >/dev/null; then
        echo "tools/sdk-check.sh: $cxx is missing (tools/deps.sh installs it)" >&2
        [ "${1:-}" = "--skip-missing" ] && exit 77
        exit 1
    fi
done

flags=(-std=c++20 -fsyntax-only -Wall -Werror)
# The application sees platform/sdk/platform/*.h in place of platform/*.h.
application_flags=("${flags[@]}" -Iplatform/sdk -I.)
if [ "${1:-}" = "--compile" ]; then
    # One job of step 1: the compiler, then the file or "-include HEADER /dev/null".
    shift
    cxx="$1"
    shift
    if ! "$cxx" "${application_flags[@]}" -x c++ "$@"; then
        echo "FAILED: $cxx ${application_flags[*]} $*" >&2
        exit 1
    fi
    exit 0
fi

folders=(common display video camera audio hook shell)

# Only the check includes the SDK's headers.
if grep -rlE '^\s*#\s*include\s*<(windows|commctrl|mmsystem|ddraw)\.h>' --include='*.h' \
    --include='*.cpp' "${folders[@]}" platform/*.h platform/host simulator tests bench fuzz tools |
    grep -v '^tests/sdk/'; then
    echo "tools/sdk-check.sh: these files include the SDK's headers, which only the check may" >&2
    exit 1
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# 1. Each source file on its own, and each header as the first thing a file includes, four
# compiles at a time.
: >"$scratch/jobs"
while IFS= read -r -d '' file; do
    for cxx in "${compilers[@]}"; do
        case "$file" in
        *.cpp) echo "$cxx $file" >>"$scratch/jobs" ;;
        *.h) echo "$cxx -include $file /dev/null" >>"$scratch/jobs" ;;
        esac
    done
done < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)
if ! xargs -P 4 -L 1 "$self" --compile <"$scratch/jobs"; then
    echo "tools/sdk-check.sh: the application does not compile against the SDK's headers" >&2
    exit 1
fi
echo "tools/sdk-check.sh: $(wc -l <"$scratch/jobs") compiles of the application against the SDK's headers passed"

# 2. The names platform/*.h declares at file scope: constants, types, records, functions and
# macros. Each must be declared by the SDK's headers or by platform/sdk/ce/.
sed -nE \
    -e 's/^inline [^=(]*[ *&]([A-Za-z_][A-Za-z0-9_]*) =.*/\1/p' \
    -e 's/^using ([A-Za-z_][A-Za-z0-9_]*) =.*/\1/p' \
    -e 's/^struct ([A-Za-z_][A-Za-z0-9_]*)( :.*)? *[{;].*/\1/p' \
    -e 's/^#define ([A-Za-z_][A-Za-z0-9_]*).*/\1/p' \
    -e 's/^(inline )?(constexpr )?[A-Za-z_][A-Za-z0-9_]*[ *]+([A-Za-z_][A-Za-z0-9_]*)\(.*/\3/p' \
    platform/*.h | grep -v '^operator' | sort -u >"$scratch/names"
if ! grep -qx 'CreateThread' "$scratch/names" || ! grep -qx 'WAVEHDR' "$scratch/names"; then
    echo "tools/sdk-check.sh: the names of platform/*.h were not found" >&2
    exit 1
fi
{
    echo '#include "platform/ddraw.h"'
    echo '#include "platform/display_escape.h"'
    echo '#include "platform/file_io.h"'
    echo '#include "platform/hal.h"'
    echo '#include "platform/kernel.h"'
    echo '#include "platform/user.h"'
    echo '#include "platform/waveform.h"'
    echo '#include "platform/win_types.h"'
    while IFS= read -r name; do
        printf '#ifndef %s\nnamespace declared_%s {\nusing ::%s;\n}\n#endif\n' "$name" "$name" "$name"
    done <"$scratch/names"
} >"$scratch/names.cpp"
if ! i686-w64-mingw32-g++ "${application_flags[@]}" "$scratch/names.cpp" 2>"$scratch/names.errors"; then
    echo "tools/sdk-check.sh: platform/*.h declares names that neither the SDK nor CE has:" >&2
    grep -E 'has not been declared' "$scratch/names.errors" | sed -E 's/.*error: /  /' >&2 ||
        cat "$scratch/names.errors" >&2
    exit 1
fi
echo "tools/sdk-check.sh: the $(wc -l <"$scratch/names") names of platform/*.h are the SDK's or CE's"

# 3. Values and layouts. Every constant of platform/*.h is in the test's lists but the two
# interface identifiers, which the SDK has no compile-time value for.
test=tests/sdk/platform_agrees_with_sdk.cpp
sed -nE 's/^inline constexpr [^=(]*[ *&]([A-Za-z_][A-Za-z0-9_]*) =.*/\1/p' platform/*.h |
    grep -vx -e IID_IDirectDraw -e IID_IUnknown >"$scratch/constants"
unlisted=$(while IFS= read -r name; do
    grep -q "X($name)" "$test" || echo "$name"
done <"$scratch/constants")
if [ -n "$unlisted" ]; then
    echo "tools/sdk-check.sh: constants of platform/*.h that $test does not compare:" $unlisted >&2
    exit 1
fi
# Likewise every record but the interfaces, whose tables hold only the methods the program calls.
unlisted=$(sed -nE 's/^struct ([A-Za-z_][A-Za-z0-9_]*) \{.*/\1/p' platform/*.h |
    grep -vx -e IUnknown -e IDirectDraw -e IDirectDrawSurface | while IFS= read -r name; do
    grep -qE "(SAME_SIZE|SAME_OFFSET)\($name," "$test" || echo "$name"
done)
if [ -n "$unlisted" ]; then
    echo "tools/sdk-check.sh: records of platform/*.h that $test does not compare:" $unlisted >&2
    exit 1
fi
for cxx in "${compilers[@]}"; do
    # platform/*.h themselves, with the SDK's headers and platform/sdk/ce/ beside them.
    "$cxx" "${flags[@]}" -I. -Iplatform/sdk "$test"
done
echo "tools/sdk-check.sh: platform/*.h agrees with the SDK's values and layouts" \
    "($(wc -l <"$scratch/constants") constants)"
