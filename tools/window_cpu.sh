#!/usr/bin/env bash
# The processor time the desktop window costs while it shows live video with the PIP: starts
# QUORVIX on a virtual X display (Xvfb) on the real clock with a script that starts the camera
# and the PIP, lets it run 5 s, then reads the process's user and system time
# (/proc/PID/stat) over 10 s; RUNS times, each figure in % of one processor, then the median.
#   tools/window_cpu.sh QUORVIX [RUNS [SCALE [SCENE]]]    (defaults: 5 runs, scale 1, video)
# SCENE: video (the skin, live video and the PIP), bare (the same with --skin none), panel (the
# same with the bench panel shown), idle-panel (the panel shown, the phone idle).
set -euo pipefail
quorvix=$(realpath "$1")
runs=${2:-5}
scale=${3:-1}
scene=${4:-video}
options=()
case "$scene" in
video | panel) ;;
bare) options=(--skin none) ;;
idle-panel) ;;
*) echo "SCENE is video, bare, panel or idle-panel, not $scene"; exit 2 ;;
esac
command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb)"; exit 1; }

work=$(mktemp -d /tmp/quorvix-window-cpu-XXXXXX)
# shellcheck source=tools/lib/xvfb.sh
. "$(dirname "$0")/lib/xvfb.sh"
trap xvfb_cleanup EXIT
cat >"$work/video.script" <<'SCRIPT'
wait 500
menu Camera/Start
wait 1000
menu Camera/PIP Start
wait 60000
quit
SCRIPT
if [ "$scene" = idle-panel ]; then
    printf 'wait 60000\nquit\n' >"$work/video.script"
fi
# Large enough for the window at scale 2.
xvfb_start 1920x1200x24 || { echo "Xvfb did not start"; exit 1; }

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
figures=()
for run in $(seq "$runs"); do
    (cd "$work" && exec "$quorvix" --scale "$scale" --clock real --script video.script \
        --log log.txt "${options[@]}") 2>"$work/app.err" &
    app=$!
    if [ "$scene" = panel ] || [ "$scene" = idle-panel ]; then
        window=$(timeout 30 xdotool search --sync --name '^Quorvix' | head -n 1)
        xdotool key --window "$window" Pause # shows the panel, also while the script plays
    fi
    sleep 5
    kill -0 "$app" 2>/dev/null || { echo "quorvix ended early:"; cat "$work/app.err"; exit 1; }
    before=$(cpu_ticks "$app")
    start=$(date +%s.%N)
    sleep 10
    after=$(cpu_ticks "$app")
    end=$(date +%s.%N)
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
    figure=$(awk -v t="$((after - before))" -v hz="$ticks" -v s="$start" -v e="$end" \
        'BEGIN { printf "%.1f", 100 * t / hz / (e - s) }')
    echo "run $run: $figure % of a processor"
    figures+=("$figure")
done
median=$(printf '%s\n' "${figures[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median of $runs runs at scale $scale: $median % of a processor"
