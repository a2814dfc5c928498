#!/usr/bin/env bash
# Installs what is missing, builds the native and the ARMv7 targets, and runs
# every test of both (ARMv7 under qemu-arm).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
ensure_packages cmake make g++ googletest g++-arm-linux-gnueabihf qemu-user binutils pkg-config libsndfile1-dev libasound2-dev sox gnuplot-nox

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
