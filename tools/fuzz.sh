#!/usr/bin/env bash
# Fuzzes the wave reader for a bounded time: builds its libFuzzer target with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (build/fuzz), makes a seed corpus of real WAV
# files with sox and libsndfile's tools in a temporary directory, and runs the fuzzer on it.
# A finding stops it with a non-zero exit; the input that caused it is kept in build/fuzz/.
#
#   tools/fuzz.sh [SECONDS]       (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
tools/deps.sh clang libclang-rt-14-dev sox sndfile-programs

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_SANITIZE=address -DQUORVIX_BUILD_FUZZ=ON \
    -DQUORVIX_BUILD_TESTS=OFF -DQUORVIX_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" --target quorvix_wave_reader_fuzz

work="$(mktemp -d /tmp/quorvix-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT
seeds="$work/seeds"
mkdir -p "$seeds" "$work/corpus"
# The layouts real files have: plain PCM of several widths and rates, a format record with
# extra bytes, the extensible record, "fact" chunks, compressed bodies of odd length, and, from
# libsndfile, "PEAK" and "LIST" chunks around the samples.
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

# Paths are absolute: the target works in a directory of its own.
"$build/fuzz/quorvix_wave_reader_fuzz" -max_total_time="$seconds" -timeout=10 \
    -dict="$PWD/fuzz/wave.dict" -artifact_prefix="$PWD/$build/" -print_final_stats=1 \
    "$work/corpus" "$seeds"
