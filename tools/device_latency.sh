#!/usr/bin/env bash
# Measures the delays of the real-device paths with build/dev/bench/quorvix_device_latency:
# the video path from a source picture to its flip, and the audio loopback through ALSA, on two
# PulseAudio null sinks that keep time like a sound card (no card needed). Starts a PulseAudio of
# its own in a scratch directory and stops it at the end.
#   tools/device_latency.sh [seconds]
set -euo pipefail
seconds="${1:-20}"
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$root/build/dev/bench/quorvix_device_latency"
[ -x "$tool" ] || { echo "build the dev preset first: $tool is missing" >&2; exit 1; }
command -v pulseaudio >/dev/null || { echo "install pulseaudio (apt-get install pulseaudio)" >&2; exit 1; }

scratch="$(mktemp -d /tmp/quorvix-latency-XXXXXX)"
export HOME="$scratch" PULSE_RUNTIME_PATH="$scratch/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -D -n --exit-idle-time=-1 --log-target=file:"$scratch/pulse.log" \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=quorvix_in" --load="module-null-sink sink_name=quorvix_out"
trap 'kill "$(cat "$PULSE_RUNTIME_PATH/pid")" 2>/dev/null || true; rm -rf "$scratch"' EXIT
sleep 1

# The program captures the first sink's monitor and plays to the second; the tool plays its
# markers into the first (or, for the measuring path alone, the second) and listens to the
# second's monitor.
cat > "$scratch/asound.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.quorvix_loop { type asym capture.pcm { type pulse device "quorvix_in.monitor" }
                   playback.pcm { type pulse device "quorvix_out" } }
pcm.quorvix_inject { type pulse device "quorvix_in" }
pcm.quorvix_direct { type pulse device "quorvix_out" }
pcm.quorvix_listen { type pulse device "quorvix_out.monitor" }
CONF
export ALSA_CONFIG_PATH="$scratch/asound.conf"
"$tool" audio quorvix_loop quorvix_inject quorvix_direct quorvix_listen "$seconds"
"$tool" video "$seconds"
