#!/usr/bin/env bash
# Plays a test signal through the module onto a simulated 48 kHz USB headset and
# keeps what reached the card in build/demo/played-48k.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake make g++ googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" --target korvane_play >/dev/null
mkdir -p build/demo
build/native/tools/korvane_play "$@" build/demo/played-48k.wav
