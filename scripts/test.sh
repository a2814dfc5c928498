#!/usr/bin/env bash
# Installs what is missing, builds the native and the ARMv7 targets, and runs
# every test of both (ARMv7 under qemu-arm).
set -euo pipefail
cd "$(dirname "$0")/.."

# "quick": the native build and its unit suites only, for the loop while working.
if [ "${1:-}" = quick ]; then exec bash scripts/test_quick.sh; fi

. scripts/packages.sh
ensure_packages cmake make g++ googletest g++-arm-linux-gnueabihf qemu-user binutils pkg-config libsndfile1-dev libasound2-dev sox gnuplot-nox \
  nlohmann-json3-dev help2man util-linux
# The sanitizer runtimes (GCC's, both targets) and clang with libFuzzer.
ensure_packages libasan8 libubsan1 libtsan2 libasan8-armhf-cross libubsan1-armhf-cross \
  clang libclang-rt-14-dev
# The real-kernel stage: qemu, the initramfs's tools, and the ARMv7 harness's
# libraries from Debian's armhf multiarch packages.
ensure_packages qemu-system-x86 qemu-system-arm busybox-static cpio kmod alsa-utils
ensure_architecture armhf
ensure_packages libc6:armhf libstdc++6:armhf libasound2-dev:armhf libsndfile1-dev:armhf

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
echo "== real kernel, x86-64: Linux's USB audio driver under qemu (docs/real-kernel.md)"
bash tests/kernel/playback.sh amd64
echo "== real kernel, x86-64: capture and full duplex on USB audio gadgets over USB/IP"
bash tests/kernel/capture.sh build/native
echo "== real kernel, ARMv7: the ARMv7 module and harness on Debian's armhf kernel"
bash tests/kernel/playback.sh armhf
echo "== real kernel, ARMv7: capture and full duplex on USB audio gadgets, the ARMv7 harness"
bash tests/kernel/capture.sh armhf

# Under the sanitizers: a memory error, undefined behaviour, a leak or a data race
# fails the test that met it.
echo "== native, AddressSanitizer and UndefinedBehaviorSanitizer"
build native-asan -DKORVANE_SANITIZE=address,undefined
echo "== native, ThreadSanitizer (the stress and lock-wait tests)"
cmake -S . -B build/native-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=thread >/dev/null
cmake --build build/native-tsan -j "$jobs" --target stress_tests
ctest --test-dir build/native-tsan --output-on-failure -R '^stress_tests$'
echo "== armv7, AddressSanitizer and UndefinedBehaviorSanitizer (qemu-arm, no leak detection)"
# The alignment check takes the low bit of a Thumb function's address for a
# misaligned reference; LeakSanitizer cannot stop threads under the emulator.
(export ASAN_OPTIONS=detect_leaks=0
 build armv7-asan -DCMAKE_TOOLCHAIN_FILE=cmake/armv7-linux-gnueabihf.cmake \
   -DKORVANE_SANITIZE=address,undefined -DKORVANE_NO_SANITIZE=alignment)
echo "== fuzzing, ${KORVANE_FUZZ_SECONDS:-30} s per target"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_SANITIZE=address,undefined,fuzzer-no-link \
  -DKORVANE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_caps_parser fuzz_rate_list fuzz_routing_keys \
  fuzz_card_number fuzz_converter
bash fuzz/run.sh build/fuzz "${KORVANE_FUZZ_SECONDS:-30}"
