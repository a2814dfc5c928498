#!/usr/bin/env bash
# Seeds each target's corpus from the real devices' stream descriptions.
# usage: make_seeds.sh DATA_DIR OUT_DIR  (makes OUT_DIR/<target>/)
set -euo pipefail
data=$1
out=$2
mkdir -p "$out"/caps_parser "$out"/rate_list "$out"/routing_keys "$out"/card_number "$out"/converter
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
# The converter's header: 3 bytes each of the rates less 8000 (little-endian), a
# byte of channels - 1 and quality << 1, 2 bytes each of the chunk and the room;
# then a tone at the input rate. Among them the steps down whose first stage
# would need a blended table (96000 -> 11025, 768000 -> 44100), and steps down by
# 3 in odd chunks and rooms, whose last stage may stop between its two rows.
converter_seed() {  # NAME HEADER RATE CHANNELS SECONDS
  { printf "$2"; sox -q -n -r "$3" -c "$4" -b 16 -e signed-integer -t raw - synth "$5" sine 997 gain -6; } \
    >"$out/converter/$1"
}
converter_seed up-44k1-48k '\x04\x8d\x00\x40\x9c\x00\x09\xfc\x00\xe7\x03' 44100 2 0.04
converter_seed down-96k-11k025 '\xc0\x57\x01\xd1\x0b\x00\x08\x63\x00\x06\x00' 96000 1 0.03
converter_seed down-768k-44k1 '\xc0\x98\x0b\x04\x8d\x00\x09\xe7\x03\x2b\x01' 768000 2 0.005
converter_seed up-8k-768k '\x00\x00\x00\xc0\x98\x0b\x14\x06\x00\xcf\x07' 8000 1 0.03
converter_seed down-48k-16k-q0 '\x40\x9c\x00\x40\x1f\x00\x01\x00\x00\x00\x00' 48000 2 0.02
converter_seed down-48k-16k '\x40\x9c\x00\x40\x1f\x00\x09\xfd\x00\x07\x00' 48000 2 0.03
converter_seed down-24k-8k '\x80\x3e\x00\x00\x00\x00\x08\x07\x00\xfd\x00' 24000 1 0.05
