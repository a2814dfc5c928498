#!/usr/bin/env bash
# Installs the anchor converters, builds the benchmarks, runs them and writes the
# measured part of docs/converter.md (between its markers). Takes a few minutes,
# most of it callgrind counting instructions where valgrind is installed;
# --no-callgrind skips that.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages cmake make g++ googletest pkg-config libspeexdsp-dev libsoxr-dev libsamplerate0-dev
dir=${KORVANE_BUILD_DIR:-build/bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target converter_bench module_cost >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
{
  echo "Measured $(date -u +%Y-%m-%d) on $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs)," \
       "$(nproc) cores, by \`bash scripts/bench.sh\`."
  echo
  "$dir"/bench/converter_bench "$@"
  "$dir"/bench/module_cost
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
