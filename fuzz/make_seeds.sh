#!/usr/bin/env bash
# Seeds each target's corpus from the real devices' stream descriptions.
# usage: make_seeds.sh DATA_DIR OUT_DIR  (makes OUT_DIR/<target>/)
set -euo pipefail
data=$1
out=$2
mkdir -p "$out"/caps_parser "$out"/rate_list "$out"/routing_keys "$out"/card_number
# The parser's header: a wanted rate (little-endian) and the restricted flag.
headers=('\x44\xac\x00\x00\x00' '\x80\xbb\x00\x00\x00' '\x80\x3e\x00\x00\x00' '\x40\x1f\x00\x00\x01'
         '\x00\x77\x01\x00\x00')
i=0
for f in "$data"/*.txt; do
  name=$(basename "$f" .txt)
  { printf "${headers[$((i % ${#headers[@]}))]}"; cat "$f"; } >"$out/caps_parser/$name"
  # Every rates value of the description, one seed each.
  n=0
  grep -a 'Rates:' "$f" | sed 's/.*Rates://' | while IFS= read -r line; do
    n=$((n + 1))
    printf '%s' "$line" >"$out/rate_list/$name-$n"
  done
  i=$((i + 1))
done
printf 'card=1;device=0' >"$out/routing_keys/both"
printf 'card=2' >"$out/routing_keys/card"
printf 'device=-1;card= 7x;;other=3' >"$out/routing_keys/odd"
printf 'card=99999999999999999999;device=+1' >"$out/routing_keys/big"
printf '1\n' >"$out/card_number/one"
printf '' >"$out/card_number/empty"
printf '  3 trailing' >"$out/card_number/spaces"
printf -- '-2\n' >"$out/card_number/negative"
