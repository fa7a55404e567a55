#!/usr/bin/env bash
# Fuzzes the parsers of outside input, each for a bounded time: builds their libFuzzer targets
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer (build/fuzz), makes their seed
# corpora in a temporary directory and runs the fuzzers side by side, one a processor:
#   wave      the wave reader, seeded with real WAV files made by sox and libsndfile's tools;
#   script    the script parser, seeded with docs/examples;
#   resource  the resource reader (menus, dialog templates, accelerators, string tables, icon
#             groups and icons), seeded with the program's own quorvix.res;
#   capture   the simulated wave-in device's source file (wavsrc.wav) read and converted,
#             seeded with WAV files of many formats made by sox.
# A finding stops it with a non-zero exit; the input that caused it is kept in build/fuzz/.
#
#   tools/fuzz.sh [SECONDS [TARGET...]]    (default 60 seconds for each of the four)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wave script resource capture)
tools/deps.sh clang libclang-rt-14-dev llvm sox sndfile-programs  # llvm: the symbolizer of a finding's stack

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_SANITIZE=address -DQUORVIX_BUILD_FUZZ=ON \
    -DQUORVIX_BUILD_TESTS=OFF -DQUORVIX_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --target quorvix_wave_reader_fuzz quorvix_script_parser_fuzz \
    quorvix_resource_reader_fuzz quorvix_capture_file_fuzz

work="$(mktemp -d /tmp/quorvix-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT
# Runs one target for the time given on its corpus and seeds (paths are absolute: a target may
# work in a directory of its own).
run() {
    local name="$1" binary="$2" seeds="$3"
    shift 3
    echo "fuzzing the $name for $seconds s"
    mkdir -p "$work/corpus-$name"
    "$build/fuzz/$binary" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$PWD/$build/" \
        -print_final_stats=1 "$@" "$work/corpus-$name" "$seeds"
}

wave() {
    local seeds="$work/wave-seeds"
    mkdir -p "$seeds"
    # The layouts real files have: plain PCM of several widths and rates, a format record with
    # extra bytes, the extensible record, "fact" chunks, compressed bodies of odd length, and,
    # from libsndfile, "PEAK" and "LIST" chunks around the samples.
    tone() { sox -n "$@" synth 0.02 sine 440; }
    tone -r 44100 -c 2 -b 16 "$seeds/cd_stereo.wav"
    tone -r 8000 -c 1 -b 8 -e unsigned-integer "$seeds/mono_u8.wav"
    tone -r 48000 -c 2 -b 24 "$seeds/stereo_s24.wav"
    tone -r 44100 -c 6 -b 16 "$seeds/six_channels.wav"
    tone -r 22050 -c 1 -b 32 -e floating-point "$seeds/float.wav"
    tone -r 8000 -c 1 -e ima-adpcm "$seeds/ima_adpcm.wav"
    tone -r 8000 -c 1 -e ms-adpcm "$seeds/ms_adpcm.wav"
    tone -r 8000 -c 1 -e mu-law "$seeds/mu_law.wav"
    tone -r 8000 -c 1 -e gsm-full-rate "$seeds/gsm.wav"
    sndfile-convert -float32 "$seeds/mono_u8.wav" "$seeds/peak.wav" >/dev/null
    cp "$seeds/mono_u8.wav" "$seeds/list.wav"
    sndfile-metadata-set --str-title "bench tone" --str-comment "five seconds" "$seeds/list.wav" \
        >/dev/null
    run "wave reader" quorvix_wave_reader_fuzz "$seeds" -dict="$PWD/fuzz/wave.dict"
}

script() {
    local seeds="$work/script-seeds"
    mkdir -p "$seeds"
    cp docs/examples/*.script "$seeds/"
    run "script parser" quorvix_script_parser_fuzz "$seeds" -dict="$PWD/fuzz/script.dict" \
        -max_len=4096
}

resource() {
    local seeds="$work/resource-seeds"
    mkdir -p "$seeds"
    find "$build" -name quorvix.res -exec cp {} "$seeds/" \;
    [ -s "$seeds/quorvix.res" ] || { echo "quorvix.res was not built" >&2; exit 1; }
    run "resource reader" quorvix_resource_reader_fuzz "$seeds" -max_len=65536
}

capture() {
    local seeds="$work/capture-seeds"
    mkdir -p "$seeds"
    tone() { sox -n "$@" synth 0.02 sine 300; }
    tone -r 44100 -c 2 -b 16 "$seeds/cd_stereo.wav"
    tone -r 8000 -c 1 -b 16 "$seeds/mono_8k.wav"
    tone -r 8000 -c 1 -b 8 "$seeds/mono_u8.wav"
    tone -r 48000 -c 2 -b 24 "$seeds/stereo_s24.wav"
    tone -r 96000 -c 6 -b 32 "$seeds/six_s32.wav"
    tone -r 22050 -c 1 -b 32 -e floating-point "$seeds/float.wav"
    tone -r 16000 -c 2 -b 64 -e floating-point "$seeds/double.wav"
    tone -r 8000 -c 1 -e ima-adpcm "$seeds/ima_adpcm.wav"
    run "capture source file" quorvix_capture_file_fuzz "$seeds" -dict="$PWD/fuzz/wave.dict" \
        -max_len=8192
}

for target in "${targets[@]}"; do
    case "$target" in
    wave | script | resource | capture) ;;
    *) echo "unknown fuzz target '$target': wave, script, resource or capture" >&2; exit 2 ;;
    esac
done

# The targets run side by side, as many at once as there are processors; each one's output is
# shown whole when it ends, and any finding makes the exit non-zero once all have ended.
slots="$(nproc 2>/dev/null || echo 2)"
declare -A running=()
status=0
reap() {
    local ended rc=0
    wait -n -p ended || rc=$?
    local target="${running[$ended]}"
    unset "running[$ended]"
    cat "$work/$target.log"
    if [ "$rc" -ne 0 ]; then
        echo "fuzzing $target ended with exit code $rc" >&2
        status=1
    fi
}
for target in "${targets[@]}"; do
    while [ ${#running[@]} -ge "$slots" ]; do reap; done
    ("$target") >"$work/$target.log" 2>&1 &
    running[$!]="$target"
done
while [ ${#running[@]} -gt 0 ]; do reap; done
exit "$status"
