#!/usr/bin/env bash
# The loop while working (`bash scripts/test.sh quick`): the native build and the
# suites labelled "quick", with the leak cycles shortened. No sanitizers, no
# ARMv7, no fuzzing, no real kernel: the full command runs those.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
ensure_packages cmake make g++ libgtest-dev binutils pkg-config libsndfile1-dev libasound2-dev sox gnuplot-nox \
  nlohmann-json3-dev help2man util-linux

# Its own folder: the full build's optimisation without the debug information,
# the tests' own code unoptimised, and the installed GoogleTest rather than one
# compiled from its source.
jobs=$(nproc)
cmake -S . -B build/quick -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SYSTEM_GTEST=ON -DKORVANE_QUICK_TESTS=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
cmake --build build/quick -j "$jobs"
# Each of the leak test's cycles designs a converter; a thousand show a block
# left behind per cycle as plainly as ten thousand do.
KORVANE_LEAK_CYCLES=1000 KORVANE_LEAK_OPENS=100 \
  ctest --test-dir build/quick --output-on-failure -j "$jobs" -L '^quick$'
