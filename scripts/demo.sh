#!/usr/bin/env bash
# Installs what is missing, builds the harness and runs its demo: a sweep and
# tones played through the module onto a simulated 48 kHz USB headset in real
# time, its mono microphone recorded at 16000 Hz, and the report. Its files go
# to build/demo/. Arguments go to the demo (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages cmake make g++ googletest pkg-config libsndfile1-dev libasound2-dev sox gnuplot-nox help2man
dir=${KORVANE_BUILD_DIR:-build/native}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target usb-audio-harness >/dev/null
exec "$dir"/tools/usb-audio-harness demo -o build/demo "$@"
