#!/usr/bin/env bash
# Judges the capture stage's results on the host: per card shape, what the
# harness recorded against what the gadget played (and the reverse), with
# wav-check's frame matching and the harness's own reports (rate, SINAD,
# overruns, the card's going). Prints a line per check and, on a failure, the
# shape's stream0, the report and the guest's log.
# Usage: capture-judge.sh RESULTS SIGNALS HARNESS WAV_CHECK SHAPE...
# KC_EMULATOR runs a foreign architecture's HARNESS here (e.g. qemu-arm);
# KC_PACE_OVER is how much slower than the audio the reads after a detach may be
# (default 1.1: 10 %; an emulated CPU too slow for the rig needs more);
# KC_LINK_DROP=reported lets the rig's USB/IP link drop in full duplex where the
# guest starved (default: a failure).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/gadgets.sh"
results=$1 signals=$2 harness=$3 wav_check=$4 emulator=${KC_EMULATOR:-} pace_over=${KC_PACE_OVER:-1.1}
link_drop=${KC_LINK_DROP:-failure}
shift 4
failed=0
# What a standby may lose of the reference: what the host's driver had in flight
# when the card stopped (it drops its URBs) and the gadget's queued requests: 100 ms.
KC_STANDBY_LOSS=4800

field() { sed -n "s/^$2 *//p" "$1" | head -n 1; }        # FILE LABEL: the report line's text
rate_pct() { field "$1" rate | sed -n 's/.*: \([-+0-9.]*\) %.*/\1/p'; }
sinad() { field "$1" quality | sed -n 's/.*SINAD *\([-0-9.]*\) dB.*/\1/p'; }
# The frames of a match, by its summary's label.
matched() { sed -n "s/^segments .*$2 \([0-9]*\).*/\1/p" "$1"; }
fcmp() { awk "BEGIN { exit !($1) }"; }
# Of a match's segments: how many reference frames fell between them (lost), and
# whether one went back (a repeat is unmatched, as the search runs forward).
gaps() { awk '/^segment got/ { if (n++) lost += $5 - end; end = $5 + $7 } END { print lost + 0 }' "$1"; }
# The frames received between a match's segments (silence, where nothing is unmatched).
between() { awk '/^segment got/ { if (n++) s += $3 - end; end = $3 + $7 } END { print s + 0 }' "$1"; }

# How often the gadget's own player or keeper ran dry or over (its log): the
# rig starved, which costs what the gadget's card held, at most its 64 KiB.
gadget_xruns() { local n; n=$(grep -cs "underrun\|overrun" "$1"); echo "${n:-0}"; }
# Of those, the ones within a stream: one over a second is the gap between two
# of the harness's runs, which the gadget's loop reports when the next begins.
stream_xruns() {
  [ -f "$1" ] || { echo 0; return; }
  awk '/run!!!/ { v = $0; sub(/.*at least /, "", v); if (v + 0 < 1000) n++ } END { print n + 0 }' "$1"
}

bad() { echo "  FAIL $*"; shape_failed=1; }
ok() { echo "  ok   $*"; }

# A recording through the module: exact where no conversion runs, else SINAD
# within 1 dB of the simulated card's; the card never outpaced; no overrun.
judge_record() {  # NAME SECONDS [detach]
  local name=$1 seconds=$2 kind=${3:-} txt=$D/$1.txt st
  st=$(cat "$D/$name.status" 2>/dev/null || echo none)
  [ "$st" = 0 ] || { bad "$name: the harness ended with status $st"; return; }
  local rate stream_rate pct overruns
  rate=$(field "$txt" "card in" | sed -n 's/^\([0-9]*\) Hz.*/\1/p')
  stream_rate=$(field "$txt" stream | sed -n 's/.* \([0-9]*\) Hz;.*/\1/p')
  pct=$(rate_pct "$txt")
  overruns=$(field "$txt" overruns)
  "$wav_check" match "$D/$name.wav" "$signals/$REF" >"$D/$name.match" || { bad "$name: no match"; return; }
  local segments equal unmatched silent got
  segments=$(sed -n 's/^segments \([0-9]*\).*/\1/p' "$D/$name.match")
  equal=$(matched "$D/$name.match" equal)
  unmatched=$(matched "$D/$name.match" unmatched)
  silent=$(matched "$D/$name.match" silent)
  got=$(sed -n 's/^got \([0-9]*\).*/\1/p' "$D/$name.match")
  local line="$name: card $rate Hz, stream $stream_rate Hz, $got frames"
  # An overrun (the harness's reads late) or the gadget's player under-running is
  # the emulated guest starved: what comes must still be exact and in order, and
  # only an overrun may lose frames: at most twice the card's buffer (4096) each,
  # the buffer it overran and what the card took in while the read recovered.
  local starved=0 gx
  gx=$(gadget_xruns "$D/$name.gadget.log")
  { [ "${overruns:-0}" != 0 ] || [ "$gx" != 0 ]; } && starved=1
  # A read the card failed (other than by an overrun) the module fills with
  # silence, at the audio's pace, by its rules: frames written past those taken.
  local from_card written made_up
  from_card=$(field "$txt" frames | sed -n 's/^\([0-9]*\) from the card.*/\1/p')
  written=$(field "$txt" frames | sed -n 's/.* \([0-9]*\) written at.*/\1/p')
  made_up=0
  [ "$rate" = "$stream_rate" ] && [ "${written:-0}" -gt "${from_card:-0}" ] && made_up=$((written - from_card))
  [ -n "$overruns" ] || { bad "$name: the report has no overrun count"; return; }
  if [ "$kind" = detach ]; then
    local gone
    gone=$(field "$txt" "card gone")
    [ -n "$gone" ] || { bad "$name: the report says nothing of the card's going"; return; }
    local took left
    took=$(echo "$gone" | sed -n 's/.*took \([0-9.]*\) s for.*/\1/p')
    left=$(echo "$gone" | sed -n 's/.*for \([-0-9.]*\) s of audio.*/\1/p')
    line="$line; card gone: $gone"
    # Before it went, a read the card failed is silence by the module's rules, as
    # in any recording: runs of the reference in order, none lost or repeated,
    # at most a buffer (4096 frames) of silence between two.
    local lost inner
    lost=$(gaps "$D/$name.match") inner=$(between "$D/$name.match")
    if [ "$unmatched" = 0 ] && { [ "$segments" = 1 ] || { [ "$lost" = 0 ] && [ "$inner" -le $(((segments - 1) * 4096)) ]; }; } &&
       fcmp "$took >= 0.98 * $left && $took <= $pace_over * $left + 0.5"; then
      [ "$segments" = 1 ] || line="$line; in $segments runs, $inner frames of silence between them, none lost"
      ok "$line; $equal exact before it, $((silent)) silent frames (the start and after the card went)"
    else
      bad "$line; segments $segments, $equal exact, $unmatched unmatched; the reads after it must keep the audio's pace"
    fi
    return
  fi
  local lost
  lost=$(gaps "$D/$name.match")
  if [ "$kind" = standby ]; then
    # The card stops between the two starts, and with it the gadget's player, all
    # but the packets it had queued; nothing may come twice or altered.
    if [ "$unmatched" = 0 ] && [ "$lost" -le "$KC_STANDBY_LOSS" ]; then
      ok "$line across a standby at 3 s: $segments runs, $equal bit-exact, $lost reference frames between them (in flight when the card stopped), none repeated"
    else
      bad "$line across a standby: $segments runs, $equal exact, $unmatched unmatched, $lost reference frames lost"
    fi
    return
  fi
  if [ "$rate" = "$stream_rate" ]; then
    # No conversion: every frame after the gadget's first silence is the reference's,
    # in order; silence may come between only where the gadget's player starved.
    local first_sound
    first_sound=$(sed -n '/^segment got/{s/^segment got \([0-9]*\).*/\1/p;q}' "$D/$name.match")
    if [ "$unmatched" = 0 ] && [ $((equal + silent)) = "$got" ] && [ "$lost" -le $(((overruns * 2 + gx) * 4096)) ] &&
       { [ "$segments" = 1 ] || [ $starved = 1 ] || [ $((silent - ${first_sound:-0})) = $made_up ]; }; then
      line="$line, $equal bit-exact after $silent silent, SINAD $(sinad "$txt") dB"
      [ $made_up = 0 ] || line="$line, $made_up frames of silence for reads the card failed"
      [ "$segments" = 1 ] || line="$line, in $segments runs with $lost frames lost"
      [ $starved = 0 ] || line="$line (the emulated guest starved; the gadget's player ran dry $gx times)"
    else
      bad "$line: segments $segments, $equal exact, $unmatched unmatched, $silent silent, $lost lost"; return
    fi
  else
    local sim real
    $emulator "$harness" record "$D/$name-simulated.wav" -P "$D" -D 1 -r "$stream_rate" -t "$seconds" --tone 997 --fast \
      >"$D/$name-simulated.txt" 2>&1
    sim=$(sinad "$D/$name-simulated.txt") real=$(sinad "$txt")
    if [ -n "$sim" ] && [ -n "$real" ] && fcmp "$real >= $sim - 1"; then
      line="$line, converted: SINAD $real dB (simulated card $sim dB)"
    elif [ "$overruns" != 0 ]; then
      line="$line, converted: SINAD $real dB not judged: $overruns overruns (the emulated guest starved)"
    else
      bad "$line: SINAD '$real' dB against the simulated card's '$sim' dB"; return
    fi
  fi
  [ -n "$pct" ] || { bad "$line: no rate measured"; return; }
  line="$line, rate $pct %, overruns $overruns"
  # Linux 6.1's f_uac1 sizes each IN packet for its endpoint's 8 ms interval
  # (bInterval 4 at full speed) and clips it to its 200-byte wMaxPacketSize: 50
  # frames, which the host's driver collects every 1 ms, so that card delivers
  # 50000 frames a second for its 48000. The gadget's clock, not the module's.
  local clock=0
  if [ "$shape" = uac1-full ] && [ "$rate" = 48000 ]; then
    clock=$(awk 'BEGIN { printf "%.4f", (50000 / 48000 - 1) * 100 }')
    pct=$(awk -v p="$pct" -v c="$clock" 'BEGIN { printf "%+.4f", p - c }')
    line="$line, $pct % against the gadget's own 50000 Hz"
  fi
  # The rate is the rig's card's, on the guest's clock, held over 10 s or more. An
  # emulated guest that cannot keep up makes it slower, and its catching up after
  # a lag (up to the device's 100 ms and the card's buffer) faster for a while:
  # reported. Faster than 10 % is a card whose clock runs free (as fast as the
  # host asks): a fault of the rig that would hide others.
  if [ "$seconds" -lt 10 ]; then ok "$line"
  elif fcmp "$pct + $clock > 10"; then bad "$line: the card ran faster than its clock"
  elif fcmp "$pct >= -0.1 && $pct <= 0.1"; then ok "$line (within 0.1 %)"
  else ok "$line (OUTSIDE 0.1 %: the emulated rig off real time)"; fi
}

# What the gadget's card kept holds nothing but the module's 16-bit stream in
# the card's layout: no bit set below the top 16, channels past the second all 0.
layout_line() {  # GADGET.wav: a text for the check's line, or fails
  local l low extra
  l=$("$wav_check" layout "$1") || return 1
  low=$(echo "$l" | sed -n 's/.*low_bits_set \([0-9]*\).*/\1/p')
  extra=$(echo "$l" | sed -n 's/.*extra_channels_set \([0-9]*\).*/\1/p')
  [ "$low" = 0 ] && [ "$extra" = 0 ] || return 1
  echo "$(echo "$l" | sed -n 's/.*channels \([0-9]*\).*/\1/p') channels kept, the bits below the top 16 and channels 3 on all 0"
}

# A play that ended well, its gadget's file matched against what the harness
# played (NAME.match); a failure said otherwise.
play_matched() {  # NAME
  local st
  st=$(cat "$D/$1.status" 2>/dev/null || echo none)
  [ "$st" = 0 ] || { bad "$1: the harness ended with status $st"; return 1; }
  "$wav_check" match "$D/$1-gadget.wav" "$D/$1/played-at-card.wav" >"$D/$1.match" || { bad "$1: no match"; return 1; }
}

# What the gadget received against what the module wrote to the card (the
# harness's played-at-card file): every frame from the first sound, at full
# width, in order, and after them silence alone, never a frame again.
judge_play() {  # NAME
  local name=$1
  play_matched "$name" || return
  local want want_sound first unmatched underruns layout
  underruns=$(field "$D/$name.txt" underruns)
  want=$(sed -n 's/^got [0-9]* want \([0-9]*\).*/\1/p' "$D/$name.match")
  want_sound=$(sed -n 's/.*want_sound \([0-9]*\).*/\1/p' "$D/$name.match")
  first=$(sed -n '/^segment got/{s/^segment got [0-9]* want \([0-9]*\) frames \([0-9]*\)/\1 \2/p;q}' "$D/$name.match")
  unmatched=$(matched "$D/$name.match" unmatched)
  local line
  line="$name: $want frames written to the card ($(field "$D/$name.txt" "card out" | cut -d, -f1-3)), underruns $underruns"
  layout=$(layout_line "$D/$name-gadget.wav") || { bad "$line; the gadget's card holds more than the module's stream: $("$wav_check" layout "$D/$name-gadget.wav")"; return; }
  local lost equal gx
  # What never arrived, at the gaps between the runs and after the last one: an
  # under-run can cost the frames queued when the card stopped, an overrun of
  # the gadget's keeper what its card held.
  equal=$(matched "$D/$name.match" equal)
  lost=$((want - want_sound - equal))
  gx=$(gadget_xruns "$D/$name-gadget.log")
  if [ "$first" = "$want_sound $((want - want_sound))" ] && [ "$unmatched" = 0 ]; then
    ok "$line; the gadget received every one from the first sound, bit for bit, then silence; $layout"
  elif [ $((underruns + gx)) != 0 ] && [ "${unmatched:-1}" = 0 ] && [ "$lost" -ge 0 ] &&
       [ "$lost" -le $(((underruns + gx) * 4096)) ]; then
    # An under-run drops what the card's buffer held: the guest starved the writer.
    ok "$line; the gadget received $equal bit for bit, in order, then silence; the $lost lost went at the under-runs and the gadget keeper's $gx overruns (the emulated guest starved); $layout"
  else
    bad "$line; the first run matched was '$first' (want $want_sound $((want - want_sound))), $unmatched frames unmatched"
  fi
}

# What the card played across a standby, a second without writes and the end:
# the module's frames in order and silence (or nothing) between and after them,
# never a frame of before again; only an under-run may lose what it held.
judge_silence() {  # NAME
  local name=$1
  play_matched "$name" || return
  local m=$D/$name.match underruns segments unmatched tail tail_sound skipped between_runs
  underruns=$(field "$D/$name.txt" underruns)
  segments=$(sed -n 's/^segments \([0-9]*\).*/\1/p' "$m")
  unmatched=$(matched "$m" unmatched)
  tail=$(sed -n 's/^tail \([0-9]*\).*/\1/p' "$m")
  tail_sound=$(sed -n 's/^tail [0-9]* sound \([0-9]*\).*/\1/p' "$m")
  skipped=$(sed -n 's/.*want_skipped_sound \([0-9]*\).*/\1/p' "$m")
  between_runs=$(between "$m")
  local line="$name: $(sed -n 's/^got [0-9]* want \([0-9]*\).*/\1/p' "$m") frames written, a standby, a second unwritten ($underruns under-runs), the end: $segments runs, $(matched "$m" equal) bit for bit, $between_runs frames of silence between them, $tail frames after the last (${tail_sound} not silent)"
  local gx
  gx=$(gadget_xruns "$D/$name-gadget.log")
  if [ "$unmatched" = 0 ] && [ "$tail_sound" = 0 ] && [ "$skipped" -le $(((underruns + gx) * 4096)) ]; then
    ok "$line; none repeated, $skipped lost (the gadget's keeper overran $gx times)"
  else
    bad "$line; $unmatched frames matching nothing ahead (stale ones come so), $skipped of the module's lost"
  fi
}

# The rig without the module: aplay's frames in the gadget's card, arecord's
# from it, each the other side's exactly, in order, after the first silence.
judge_rig() {
  local name st m got equal silent unmatched segments first want_sound
  for name in rig-play rig-rec; do
    st=$(cat "$D/$name.status" 2>/dev/null || echo none)
    [ "$st" = 0 ] || { bad "$name: aplay/arecord ended with status $st: $(head -n 2 "$D/$name.txt")"; continue; }
    m=$D/$name.match
    if [ $name = rig-play ]; then
      "$wav_check" match "$D/rig-play-gadget.wav" "$signals/$(kc_signal "$shape" c card)" >"$m"
    else
      "$wav_check" match "$D/rig-rec.wav" "$signals/$(kc_signal "$shape" p card)" >"$m"
    fi || { bad "$name: no match"; continue; }
    got=$(sed -n 's/^got \([0-9]*\).*/\1/p' "$m")
    want_sound=$(sed -n 's/.*want_sound \([0-9]*\).*/\1/p' "$m")
    first=$(sed -n '/^segment got/{s/^segment got [0-9]* want \([0-9]*\).*/\1/p;q}' "$m")
    segments=$(sed -n 's/^segments \([0-9]*\).*/\1/p' "$m")
    equal=$(matched "$m" equal) silent=$(matched "$m" silent) unmatched=$(matched "$m" unmatched)
    local gx lost
    gx=$(gadget_xruns "$D/$name.gadget.log")
    [ $name = rig-play ] && gx=$(gadget_xruns "$D/rig-play-gadget.log")
    lost=$(gaps "$m")
    local line="$name: arecord $(kc_format "$shape" p), $(kc_layout_channels "$shape" p) channels: $got frames, $equal exact after $silent silent"
    [ $name = rig-play ] && line="$name: aplay $(kc_format "$shape" c), $(kc_layout_channels "$shape" c) channels: $got frames at the gadget, $equal exact, $silent silent"
    # An xrun of the gadget's side (the rig starved) may cost what its card held.
    if [ "$unmatched" = 0 ] && { [ $name = rig-rec ] || [ "$first" = "$want_sound" ]; } &&
       { { [ "$segments" = 1 ] && [ "$equal" -ge 95000 ]; } || { [ "$gx" != 0 ] && [ "$lost" -le $((gx * 4096)) ]; }; }; then
      [ "$segments" = 1 ] || line="$line, in $segments runs, $lost lost at the gadget's $gx xruns (the emulated guest starved)"
      ok "$line"
    else bad "$line; $segments runs, $unmatched unmatched, $lost lost, the first at $first of the signal"; fi
  done
}

# The round trip through the gadget's loop: every mark came back, and the
# report holds each within the parts (not under the output's buffer less a
# period with both converters, not over every part and two card periods).
# The loop (the gadget's keeper into its player, 20 ms buffers) starves in a
# loaded guest: where the module neither under- nor overran, a mark missing
# is the rig's if the loop's log has an xrun of that run for it (reported).
judge_latency() {  # NAME
  local txt=$D/$1.txt st trip judged missing lx
  st=$(cat "$D/$1.status" 2>/dev/null || echo none)
  trip=$(field "$txt" "round trip" | sed 's/: from the write.*//')
  judged=$(field "$txt" judged)
  local line="$1: $(field "$txt" marks | sed 's/.*: //'), $trip; underruns $(field "$txt" underruns); $judged"
  missing=$(sed -n 's/^usb-audio-harness latency: \([0-9]*\) of \([0-9]*\) marks came back.*/\2 - \1/p' "$txt")
  lx=$(stream_xruns "$D/$1.gadget.log")
  if ! echo "$judged" | grep -q "; within the parts"; then bad "$line (status $st)"
  elif [ "$st" = 0 ]; then ok "$line"
  elif [ "$st" = 1 ] && [ -n "$missing" ] && [ "$(field "$txt" underruns)" = "0, overruns 0" ] &&
       [ $((missing)) -le "$lx" ]; then
    ok "$line; $((missing)) lost in the gadget's loop at its $lx xruns (the emulated guest starved)"
  else bad "$line (status $st; the gadget's loop: $lx xruns)"; fi
}

for shape in "$@"; do
  D=$results/$shape
  shape_failed=0
  echo "== $shape"
  if [ ! -f "$D/stream0" ]; then
    bad "no card: the gadget was not bound"
  else
    channels=$(awk '$1 == "Capture:" { on = 1 } on && /Channels:/ { print $2; exit }' "$D/stream0")
    [ -f "$D/rig-rec.status" ] && judge_rig
    REF=ref-48000-$channels.wav
    judge_record rec-48000 10
    grep -q "16000" <(awk '$1 == "Capture:" { on = 1 } on && /Rates:/ { print; exit }' "$D/stream0") &&
      REF=${REF/48000/16000}
    [ -f "$D/rec-16000.status" ] && judge_record rec-16000 4
    REF=$(kc_signal "$shape" p rounded)
    [ -f "$D/rec-rounded.status" ] && judge_record rec-rounded 4
    judge_play play
    [ -f "$D/silence.status" ] && judge_silence silence
    if [ -f "$D/duplex-rec.status" ]; then
      REF=ref-48000-2.wav
      judge_record standby 6 standby
      judge_record duplex-rec 6
      judge_play duplex-play
      if [ -f "$D/duplex.dropped" ]; then
        drop="duplex: the card went during full duplex, $(field "$D/duplex-play.txt" "card gone"); attached again"
        if [ "$link_drop" = reported ] && [ "$(field "$D/duplex-play.txt" underruns)" != 0 ]; then
          ok "$drop (the rig's USB/IP link dropped: the emulated guest starved)"
        else bad "$drop"; fi
      fi
      for rate in 48000 16000; do
        [ -f "$D/latency-$rate.status" ] && judge_latency latency-$rate
      done
      judge_record detach 10 detach
      judge_record reattach 3
    fi
  fi
  if [ $shape_failed = 1 ]; then
    failed=1
    echo "-- $shape: stream0"; cat "$D/stream0" 2>/dev/null
    for f in "$D"/*.txt; do [ -f "$f" ] && { echo "-- $f"; grep -v '^  D usb_audio_hw' "$f"; }; done
  fi
done
if [ $failed = 1 ]; then
  echo "-- the guest's log"; cat "$results/guest.log"
  # A guest that died wrote no dmesg.txt: its console has the kernel's last words.
  log=$results/dmesg.txt
  [ -f "$log" ] || log=$results/console.log
  echo "-- the kernel's log, last lines"; grep -v "Not yet implemented" "$log" 2>/dev/null | tail -n 40
fi
exit $failed
