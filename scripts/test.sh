#!/usr/bin/env bash
# Installs what is missing, builds the native and the ARMv7 targets, and runs
# every test of both (ARMv7 under qemu-arm).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ googletest g++-arm-linux-gnueabihf qemu-user binutils)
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

jobs=$(nproc)
build() {  # name, extra cmake arguments
  local dir=build/$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== native"
build native
echo "== armv7 (qemu-arm)"
build armv7 -DCMAKE_TOOLCHAIN_FILE=cmake/armv7-linux-gnueabihf.cmake
