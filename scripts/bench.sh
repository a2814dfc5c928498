#!/usr/bin/env bash
# Installs the anchor converters, builds the benchmarks, runs them and writes the
# measured part of docs/converter.md (between its markers). Takes a few minutes,
# most of it callgrind counting instructions where valgrind is installed; the
# ARMv7 leg under qemu-arm takes seconds.
#
#   bash scripts/bench.sh [--no-callgrind] [--no-arm]   both legs; rewrites the doc
#   bash scripts/bench.sh --arm-only [--pair N [--kind K]]
#       the ARMv7 leg alone (all pairs, one pair, or one column of one pair:
#       ours, ours-scalar, speex, soxr, soxr-neon), printed, the doc untouched
#
# KORVANE_JOBS (default: the cores) bounds the build's jobs and the emulators run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
jobs=${KORVANE_JOBS:-$(nproc)}
dir=${KORVANE_BUILD_DIR:-build/bench}
arm_dir=${KORVANE_ARM_BUILD_DIR:-build/bench-armv7}

x86=yes arm=yes bench_args=() arm_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --arm-only) x86=no ;;
    --no-arm) arm=no ;;
    --pair | --kind) arm_args+=("$1" "$2"); shift ;;
    *) bench_args+=("$1") ;;
  esac
  shift
done

ensure_packages cmake make g++ googletest pkg-config libspeexdsp-dev libsoxr-dev libsamplerate0-dev
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target converter_bench module_cost arm_leg insn_count >/dev/null

# The ARMv7 leg: insn_run cross-built on Debian's armhf anchors, counted under
# qemu-arm by the plugin the native build made.
arm_leg() {
  ensure_packages g++-arm-linux-gnueabihf qemu-user
  ensure_architecture armhf
  ensure_packages libspeexdsp-dev:armhf libsoxr-dev:armhf
  cmake -S . -B "$arm_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE=cmake/armv7-linux-gnueabihf.cmake -DKORVANE_BENCH=ON >/dev/null
  cmake --build "$arm_dir" -j "$jobs" --target insn_run insn_loop >/dev/null
  # The cross root's C library first, as the toolchain file runs the tests; the
  # anchors from the armhf multiarch folder.
  local lib root
  lib=$(dirname "$(realpath "$(arm-linux-gnueabihf-g++ -print-file-name=libc.so.6)")")
  root=$(dirname "$lib")
  "$dir"/bench/arm_leg --jobs "$jobs" \
    --qemu "qemu-arm -L $root -E LD_LIBRARY_PATH=$lib:/usr/lib/arm-linux-gnueabihf" \
    --plugin "$PWD/$dir/bench/libinsn_count.so" --run "$PWD/$arm_dir/bench/insn_run" \
    --loop "$PWD/$arm_dir/bench/insn_loop" \
    ${arm_args[@]+"${arm_args[@]}"}
}

if [ $x86 = no ]; then
  arm_leg
  exit 0
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
{
  echo "Measured $(date -u +%Y-%m-%d) on $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs)," \
       "$(nproc) cores, by \`bash scripts/bench.sh\`."
  echo
  "$dir"/bench/converter_bench ${bench_args[@]+"${bench_args[@]}"}
  "$dir"/bench/module_cost
  if [ $arm = yes ]; then arm_leg; fi
} >"$out"
cat "$out"

doc=docs/converter.md
begin='<!-- measured: begin -->' end='<!-- measured: end -->'
if grep -qF "$begin" "$doc" 2>/dev/null; then
  awk -v b="$begin" -v e="$end" -v f="$out" '
    $0 == b { print; while ((getline l < f) > 0) print l; skip = 1; next }
    $0 == e { skip = 0 }
    !skip' "$doc" >"$doc.new"
  mv "$doc.new" "$doc"
else
  { echo "$begin"; cat "$out"; echo "$end"; } >>"$doc"
fi
