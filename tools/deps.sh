#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed, and those named as arguments. As
# root it installs what is missing; otherwise it prints the one apt-get line to run and stops.
set -euo pipefail

packages=(
    cmake ninja-build g++ cpp
    libgtest-dev libgmock-dev libbenchmark-dev
    binutils-mingw-w64-x86-64 python3
    g++-mingw-w64-i686 g++-mingw-w64-x86-64  # tools/sdk-check.sh: the Windows SDK's headers
    libfreetype-dev fonts-dejavu-core libpng-dev pkg-config  # the phone's screen and snapshots
    libsdl2-dev libx11-dev      # the desktop window, and its test's pictures of the X display
    libimgui-dev                # the desktop window's skin and bench panel (Dear ImGui)
    libedit-dev                 # the console's line editing and history (--console)
    xvfb xdotool                # the desktop window's test on a virtual display
    sox sndfile-programs        # the audio tests read the program's files with them
    strace                      # the suite runner's test counts the processes it starts
    libsndfile1-dev             # the sound verdicts read WAV files; the audio benchmark compares
    libfftw3-dev                # the sound verdicts' spectrum of a tone
    libyuv-dev                  # the video benchmark compares the resizer with libyuv
    libboost-dev                # the audio benchmark compares the ring with Boost's spsc_queue
    libavformat-dev libavcodec-dev libavdevice-dev libswscale-dev libavfilter-dev libavutil-dev
    ffmpeg                      # real camera sources; the tests make their clips with ffmpeg
    libswresample-dev           # the simulated wave-in device converts its source file
    libasound2-dev              # the wave devices on the PC's sound card
    pulseaudio pulseaudio-utils libasound2-plugins  # tools/device_latency.sh: a desktop stand-in
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
