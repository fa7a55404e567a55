#!/usr/bin/env bash
# Measures the delays of the real-device paths with build/dev/bench/quorvix_device_latency, over
# several runs: the video path from a source picture to its flip, and the audio loopback through
# ALSA as a desktop runs it (ALSA's default PCM on PulseAudio, whose default sink and source are
# two null sinks that keep time like a sound card; no card needed). Starts a PulseAudio of its
# own in a scratch directory and stops it at the end. Prints each run's median and worst, then
# the median of the runs' medians and the worst of all.
#   tools/device_latency.sh [-r RUNS] [-t DIR] [seconds]
#     -r RUNS  runs of each measurement (default 5)
#     -t DIR   also write each audio run's timeline to DIR/audio-N.timeline: the trace's wave
#              calls and headers, the ring's fill, the headers each device holds and ALSA's
#              avail and delay, and the markers, in time order
#     seconds  of each run's measuring (default 10)
set -euo pipefail
runs=5
timelines=""
while getopts "r:t:" option; do
    case "$option" in
    r) runs="$OPTARG" ;;
    t) timelines="$OPTARG" ;;
    *) echo "usage: tools/device_latency.sh [-r RUNS] [-t DIR] [seconds]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
seconds="${1:-10}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "device_latency.sh: -r takes a count of runs" >&2; exit 2; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "device_latency.sh: seconds must be a number" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$root/build/dev/bench/quorvix_device_latency"
[ -x "$tool" ] || { echo "build the dev preset first: $tool is missing" >&2; exit 1; }
for command in pulseaudio pactl; do
    command -v "$command" >/dev/null ||
        { echo "install pulseaudio and pulseaudio-utils (tools/deps.sh)" >&2; exit 1; }
done
[ -z "$timelines" ] || mkdir -p "$timelines"

scratch="$(mktemp -d /tmp/quorvix-latency-XXXXXX)"
export HOME="$scratch" PULSE_RUNTIME_PATH="$scratch/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
stop_pulse() {
    local pid
    pid="$(cat "$PULSE_RUNTIME_PATH/pid" 2>/dev/null || true)"
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    fi
    rm -rf "$scratch"
}
trap stop_pulse EXIT
pulseaudio -D -n --exit-idle-time=-1 --log-target=file:"$scratch/pulse.log" \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=quorvix_in" --load="module-null-sink sink_name=quorvix_out"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
# As on a desktop: the program opens ALSA's default PCM, which is PulseAudio's default source (the
# first sink's monitor) and default sink (the second). The tool plays its markers into the first
# sink (or, for the measuring path alone, the second) and listens to the second's monitor.
pactl set-default-source quorvix_in.monitor
pactl set-default-sink quorvix_out
cat > "$scratch/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type pulse }
ctl.!default { type pulse }
pcm.quorvix_inject { type pulse device "quorvix_in" }
pcm.quorvix_direct { type pulse device "quorvix_out" }
pcm.quorvix_listen { type pulse device "quorvix_out.monitor" }
CONF
export ALSA_CONFIG_PATH="$scratch/asound.conf"

# "NAME: N samples, median M ms, worst W ms (best B ms)" -> "M W"
figures() { sed -n "s/^$1: .* median \([-0-9.]*\) ms, worst \([-0-9.]*\) ms.*/\1 \2/p"; }

# Each run's median and worst of one measurement, then the median of medians and the worst.
summary() {
    local what="$1" file="$2"
    if [ ! -s "$file" ]; then
        echo "$what: nothing measured"
        return
    fi
    local list middle worst
    list="$(awk '{ printf " %.1f", $1 }' "$file")"
    middle="$(sort -g -k1,1 "$file" | awk '{ m[NR] = $1 }
        END { printf "%.1f", NR % 2 ? m[(NR + 1) / 2] : (m[NR / 2] + m[NR / 2 + 1]) / 2 }')"
    worst="$(sort -g -k2,2 "$file" | tail -n 1 | awk '{ printf "%.1f", $2 }')"
    echo "$what over $(wc -l < "$file") runs: median $middle ms, worst $worst ms" \
        "(run medians:$list ms)"
}

audio_label="audio loopback through ALSA (measuring path's median taken off)"
video_label="video, source picture to flip"
: > "$scratch/audio.runs"
: > "$scratch/video.runs"
for run in $(seq "$runs"); do
    timeline=()
    [ -z "$timelines" ] || timeline=("$timelines/audio-$run.timeline")
    echo "== audio run $run of $runs"
    "$tool" audio default quorvix_inject quorvix_direct quorvix_listen "$seconds" "${timeline[@]}" |
        tee "$scratch/audio.out"
    figures "$audio_label" < "$scratch/audio.out" >> "$scratch/audio.runs"
done
for run in $(seq "$runs"); do
    echo "== video run $run of $runs"
    "$tool" video "$seconds" | tee "$scratch/video.out"
    figures "$video_label" < "$scratch/video.out" >> "$scratch/video.runs"
done
echo "== summary"
summary "audio loopback" "$scratch/audio.runs"
summary "video" "$scratch/video.runs"
