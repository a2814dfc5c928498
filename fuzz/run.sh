#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, each from its seeds
# and its own corpus kept from earlier runs; prints executions and corpus size.
# usage: fuzz/run.sh BUILD_DIR [SECONDS]   (BUILD_DIR made with -DKORVANE_FUZZ=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-30}
work=$build/fuzz-work
rm -rf "$work/seeds" "$work/logs"
mkdir -p "$work/logs" "$work/artifacts"
bash fuzz/make_seeds.sh tests/data/stream0 "$work/seeds"

targets="caps_parser rate_list routing_keys card_number converter"
pids=()
for t in $targets; do
  mkdir -p "$work/corpus/$t"
  # -timeout: one input running this long is a hang; -rss_limit_mb: a leak or blow-up.
  # A fixed seed makes the test command's run repeatable; KORVANE_FUZZ_SEED=0 draws one.
  "$build/fuzz/fuzz_$t" -seed="${KORVANE_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$t-" \
    "$work/corpus/$t" "$work/seeds/$t" >"$work/logs/$t.log" 2>&1 &
  pids+=($!)
done

passed=0 failed=0 i=0
for t in $targets; do
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$t.log")
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, corpus $(ls "$work/corpus/$t" | wc -l) inputs"
  else
    failed=$((failed + 1))
    echo "fuzz $t: FAILED; the input is under $work/artifacts/, the log says:"
    tail -40 "$work/logs/$t.log"
  fi
  i=$((i + 1))
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
