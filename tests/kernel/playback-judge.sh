#!/usr/bin/env bash
# Judges the USB audio checks of playback-guest.sh on the host, from the
# harness's reports and the WAV files qemu kept of what each card received.
#   playback-judge.sh RESULTS CHECKS WAV-CHECK GUEST-STATUS ARCH
set -uo pipefail
results=$1 checks=$2 wav_check=$3 guest_status=$4 arch=$5
# An emulated ARM CPU cannot hold real time through a play (measured: over one
# CPU second per second of audio with the card present): there the pace after
# an unplug is held only from below (no write returns early) and to 1.5, and
# the card's rate to 2 %.
pace_high=1.02 rate_low=47760 rate_high=48240 rate_limit=0.5
[ "$arch" = armhf ] && pace_high=1.5 rate_low=47040 rate_high=48960 rate_limit=2
failed=0
# Figures: the given frames become 288000 at 48 kHz (6 s), 192000 + 96000 across
# a standby at 4 s; each start of the converter may round one frame either way.
expected=288000 after_standby=96000
pass() { echo "  ok    $*"; }
fail() { echo "  FAIL  $*"; failed=1; }
has() { case $checks in *$1*) return 0 ;; esac; return 1; }
# The word after KEY on the report's line starting with LEAD.
field() {  # FILE LEAD KEY
  awk -v lead="$2" -v key="$3" 'index($0, lead) == 1 { for (i = 1; i < NF; ++i) if ($i == key) { print $(i + 1); exit } }' "$1" 2>/dev/null
}
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v >= lo && v <= hi) }'; }
measure() { "$wav_check" "$@" 2>&1; }

[ "$guest_status" = 0 ] || fail "the guest's checks ended with status $guest_status"

if has a; then
  grep -q "card          48000 Hz, S16_LE, 2 channels" "$results/probe.txt" 2>/dev/null &&
    pass "probe: the module chose 48000 Hz, 2 channels from the kernel's stream0" ||
    fail "probe: not 48000 Hz, 2 channels"
fi

cpu_present=
if has b; then
  r=$results/play.txt
  reached=$(awk '/^frames /{print $7}' "$r" 2>/dev/null)
  within "$reached" $((expected - 1)) $((expected + 1)) && pass "play: $reached frames reached the card" ||
    fail "play: ${reached:-no} frames reached the card, not $expected (+-1)"
  xruns=$(field "$r" underruns underruns)
  cmp=$(measure compare "$results/play-sim/played-at-card.wav" "$results/card-a.wav")
  sim_frames=$(echo "$cmp" | awk '{print $2}')
  behind=0
  if [ "$xruns" = 0 ]; then
    pass "play: no under-run"
  elif [ "$arch" = armhf ]; then
    # Each under-run drops what the card's buffer held: the content is not judged.
    behind=1
    pass "play: the emulated CPU fell behind: $xruns under-runs; what reached qemu's card: $cmp"
  else
    fail "play: $xruns under-runs"
  fi
  if [ $behind = 1 ]; then
    :
  elif echo "$cmp" | grep -q "differing 0 .*missing 0 .*rest_silent 1" && [ "$sim_frames" = "$reached" ]; then
    pass "play: the card's samples equal the simulated card's, bit for bit, with silence only where the emulated card ran dry ($cmp)"
  else
    fail "play: the card's samples and the simulated card's differ ($cmp)"
  fi
  # The card's file starts with the probe's buffer of silence: the span skips it.
  s_real=$(measure sinad "$results/card-a.wav" 997 0.3 5.9 | awk '{print $2}')
  s_sim=$(measure sinad "$results/play-sim/played-at-card.wav" 997 0.3 5.9 | awk '{print $2}')
  d=$(awk -v a="$s_real" -v b="$s_sim" 'BEGIN { d = a - b; print d < 0 ? -d : d }')
  if [ $behind = 1 ]; then echo "  --    play: SINAD $s_real dB at the card, $s_sim dB simulated (not judged: under-runs)"
  elif within "$d" 0 1; then pass "play: SINAD $s_real dB at the card, $s_sim dB on the simulated card"
  else fail "play: SINAD $s_real dB at the card against $s_sim dB simulated"; fi
  first=$(awk '/^first frame/{print $3}' "$r" 2>/dev/null)
  own=$(awk '/^first frame/{print $3}' "$results/start-sim.txt" 2>/dev/null)
  if within "$first" 0 500; then
    pass "play: the first frame reached the card $first ms after the first write (the simulated card's: $own ms)"
  elif within "$(awk -v a="$first" -v b="$own" 'BEGIN { print a - b }')" 0 500; then
    pass "play: the first frame reached the card $first ms after the first write; less this CPU's own start ($own ms on the simulated card), under 500 ms"
  else
    fail "play: the first frame took ${first:-?} ms (the simulated card's ${own:-?} ms), over 500 ms more"
  fi
  rate=$(awk '/^rate /{print $2}' "$r" 2>/dev/null)
  off=$(awk '/^rate /{print $10}' "$r" 2>/dev/null)
  # Under emulation a 6 s fit scatters by a few tenths of a per cent: held loosely.
  if [ $behind = 1 ]; then echo "  --    play: card rate $rate Hz ($off %; not judged: under-runs)"
  elif within "$rate" 47952 48048; then pass "play: card rate $rate Hz ($off %, within 0.1 %)"
  elif within "$rate" $rate_low $rate_high; then
    pass "play: card rate $rate Hz ($off %: outside 0.1 %, within the emulation's $rate_limit %)"
  else fail "play: card rate ${rate:-?} Hz, outside $rate_limit % of 48000"; fi
  cpu_present=$(awk '/^cpu /{print $12}' "$r" 2>/dev/null)
fi

if has c; then
  r=$results/standby.txt
  reached=$(awk '/^frames /{print $7}' "$r" 2>/dev/null)
  within "$reached" $((expected - 2)) $((expected + 2)) &&
    pass "standby: $reached frames over both starts" || fail "standby: ${reached:-no} frames, not $expected (+-2)"
  [ "$(field "$r" underruns underruns)" = 0 ] && pass "standby: no under-run" || fail "standby: under-runs"
  cmp=$(measure compare "$results/standby-sim/played-at-card.wav" "$results/card-c.wav")
  echo "$cmp" | grep -q "differing 0 .*missing 0 .*rest_silent 1" &&
    pass "standby: no frame lost or repeated, the card's samples equal the simulated card's ($cmp)" ||
    fail "standby: the card's samples and the simulated card's differ ($cmp)"
fi

if has d; then
  r=$results/unplug.txt
  grep -q "^status 0" "$r" 2>/dev/null && pass "unplug: the harness played on and exited 0" ||
    fail "unplug: the harness did not exit 0"
  taken=$(field "$r" "card gone" took)
  at_card=$(measure frames "$results/card-d.wav" | awk '{print $2 - $8}')
  if [ -z "$taken" ]; then
    fail "unplug: the report does not say when the card went"
  # The report counts what the card had taken at the last write that reached
  # it: up to a period (1024 frames) and the packets in flight (about as many)
  # short of what reached qemu's card, or a period over (qemu's own buffer,
  # dropped with the card). A report of what was written (a whole buffer, 4096
  # frames, over) fails.
  elif within "$((at_card - taken))" -1024 2048; then
    pass "unplug: $(awk '/^card gone/{print $3}' "$r") s after the first write the card went, having taken $taken frames; qemu's card got $at_card"
  # The ARMv7 guest's one emulated CPU can leave the harness unscheduled for
  # most of a buffer just before the card goes, so its last count is older:
  # there the report need only bracket the truth, taken at most what reached
  # qemu's card and taken plus what it calls lost at least that.
  elif [ "$arch" = armhf ] && lost=$(field "$r" "card gone" "it,") &&
       within "$((at_card - taken))" -1024 "$((${lost:-0} + 1024))"; then
    pass "unplug: the card went having taken $taken frames by the report's last count, $lost more in its buffer; qemu's card got $at_card, between them (the emulated CPU fell behind)"
  else
    fail "unplug: the report says the card took $taken frames, qemu's card got $at_card"
  fi
  pace=$(field "$r" "after it" pace | tr -d ,)
  within "$pace" 0.98 "$pace_high" && pass "unplug: the writes after it kept the audio's pace ($(grep '^after it' "$r" | cut -c13-))" ||
    fail "unplug: pace ${pace:-?} after the removal, not within 0.98 to $pace_high"
  cpu_gone=$(field "$r" "after it" cpu)
  if [ -n "$cpu_present" ]; then
    within "$cpu_gone" 0 "$(awk -v c="$cpu_present" 'BEGIN { print c * 1.05 }')" &&
      pass "unplug: CPU $cpu_gone s per second of audio without the card, $cpu_present with it" ||
      fail "unplug: CPU ${cpu_gone:-?} s per second without the card against $cpu_present with it"
  fi
  again=$(measure frames "$results/card-e.wav" | awk '{print $2 - $8}')
  xruns=$(field "$r" underruns underruns)
  if within "$again" $((after_standby - 1)) $((after_standby + 1)); then
    pass "re-plug: after the standby the new card got $again frames, every one ($xruns under-runs in the play)"
  elif [ "$arch" = armhf ] && [ "${xruns:-0}" -gt 0 ] && within "$again" $((after_standby - 4800)) $((after_standby + 1)); then
    pass "re-plug: after the standby the new card got $again of $after_standby frames; the emulated CPU fell behind ($xruns under-runs, each dropping what the card's buffer held)"
  else
    fail "re-plug: the new card got ${again:-no} frames after the standby, not $after_standby (+-1)"
  fi
fi

if has e; then
  r=$results/multi.txt
  ch=$(awk '/^card out/{for (i = 2; i <= NF; ++i) if ($i ~ /^channel/) { print $(i - 1); exit }}' "$r" 2>/dev/null)
  cp "$results/stream0-multi" "$results/stream0-multi.txt" 2>/dev/null
  got=$(measure frames "$results/card-m.wav")
  if grep -q "^status 0" "$r" && [ "$(echo "$got" | awk '{print $2 - $8}')" -ge $((after_standby - 1)) ] 2>/dev/null; then
    pass "multi-channel card: played at $ch channels, $(echo "$got" | awk '{print $2 - $8, "frames of", $6, "channels"}') at the card"
  else
    fail "multi-channel card: ${got}"
  fi
fi

if [ $failed -ne 0 ]; then
  for f in stream0 insmod.log probe.txt play.txt standby.txt unplug.txt multi.txt stream0-multi guest.log; do
    [ -f "$results/$f" ] && { echo "---- $f"; cat "$results/$f"; }
  done
  echo "---- console.log (last 40 lines)"
  tail -n 40 "$results/console.log" 2>/dev/null
  exit 1
fi
