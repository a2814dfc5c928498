# The USB audio checks inside the guest (busybox sh; guest-lib.sh's helpers).
# Set before: HARNESS, AMIXER, SIGNALS (folder of tone-*.wav), CHECKS (letters:
# a probe, b play, c standby, d unplug, e multi-channel card). Every result goes
# to $KT_RESULTS; the host judges.
export PATH=/bin
out=$KT_RESULTS
# The harness skips its pictures where gnuplot is not found: not needed here.
harness() { PATH=/nowhere /bin/chroot /host "$HARNESS" "$@"; }
has() { case $CHECKS in *$1*) return 0 ;; esac; return 1; }
step() { echo "== $* ($(cut -d' ' -f1 /proc/uptime) s)"; }

# Waits (up to 20 s) until card 0 is there, or (gone) not there.
wait_card() {
  n=0
  while :; do
    if [ -e /proc/asound/card0/stream0 ]; then [ "$1" = there ] && return 0
    else [ "$1" = gone ] && return 0; fi
    n=$((n + 1)); [ $n -gt 200 ] && { echo "card 0 not $1 after 20 s"; return 1; }
    usleep 100000
  done
}
# Whether card 0 plays; shell builtins only, so the poll takes little of the CPU.
running() {
  while read -r key value; do
    [ "$key $value" = "state: RUNNING" ] && return 0
  done </proc/asound/card0/pcm0p/sub0/status 2>/dev/null
  return 1
}
# The emulated card's volume maps USB's top (+8 dB) to its unity gain.
unity_gain() { in_host "$AMIXER" -q -c 0 cset name='Audio Output Volume Control Playback Volume' 100% ; }
# Replaces the card (qemu id $1) with a new one ($2, on audiodev $3, extra properties $4).
replug() {
  kt_monitor "device_del $1" && wait_card gone &&
    kt_monitor "device_add usb-audio,audiodev=$3,id=$2$4" && wait_card there && unity_gain
}

wait_card there || exit 1
cp /proc/asound/card0/stream0 "$out/stream0"
unity_gain
if has a; then
  step probe
  harness probe --alsa -D 0 >"$out/probe.txt" 2>&1
fi
if has b; then
  step play
  harness play "$SIGNALS/tone-6s.wav" --alsa -D 0 -o "$out/play" >"$out/play.txt" 2>&1
  harness play "$SIGNALS/tone-6s.wav" -P "$out" -D 0 --fast -o "$out/play-sim" >"$out/play-sim.txt" 2>&1
  # The same start on the simulated card in real time: this CPU's own part of the first frame's wait.
  harness play "$SIGNALS/tone-2s.wav" -P "$out" -D 0 -o "$out/start-sim" >"$out/start-sim.txt" 2>&1
fi
if has c; then
  step standby
  replug ua uc c || exit 1
  harness play "$SIGNALS/tone-6s.wav" --alsa -D 0 --standby-at 4 -o "$out/standby" >"$out/standby.txt" 2>&1
  harness play "$SIGNALS/tone-6s.wav" -P "$out" -D 0 --fast --standby-at 4 -o "$out/standby-sim" \
    >"$out/standby-sim.txt" 2>&1
  last=uc
else
  last=ua
fi
if has d; then
  step unplug
  replug $last ud d || exit 1
  harness play "$SIGNALS/tone-10s.wav" --alsa -D 0 --standby-at 8 -o "$out/unplug" >"$out/unplug.txt" 2>&1 &
  player=$!
  n=0
  until running; do
    n=$((n + 1)); [ $n -gt 150 ] && break
    usleep 200000
  done
  sleep 1
  kt_monitor "device_del ud"
  wait_card gone
  cat /proc/asound/cards >"$out/cards-unplugged.txt"
  # Back before the standby at 8 s of audio; the stream plays on it from there.
  kt_monitor "device_add usb-audio,audiodev=e,id=ue" && wait_card there
  wait $player
  echo "status $?" >>"$out/unplug.txt"
  last=ue
fi
if has e; then
  step multi-channel card
  replug $last um m ",multi=on" || exit 1
  cp /proc/asound/card0/stream0 "$out/stream0-multi"
  harness probe --alsa -D 0 >"$out/probe-multi.txt" 2>&1
  harness play "$SIGNALS/tone-2s.wav" --alsa -D 0 -o "$out/multi" >"$out/multi.txt" 2>&1
  echo "status $?" >>"$out/multi.txt"
fi
step done
