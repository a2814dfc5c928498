#!/usr/bin/env bash
# Plays a test signal through the module onto a simulated 48 kHz USB headset and
# keeps what reached the card in build/demo/played-48k.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages cmake make g++ googletest
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" --target korvane_play >/dev/null
mkdir -p build/demo
build/native/tools/korvane_play "$@" build/demo/played-48k.wav
