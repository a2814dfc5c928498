# The capture stage's guest script (busybox sh, run by init.sh with guest-lib.sh):
# each card shape as a USB audio gadget on the patched usbip-vudc, imported over
# the loopback with usbip, so that the kernel's snd-usb-audio binds it; then the
# harness records and plays through the module while the gadget's own ALSA card
# plays the reference and keeps what arrived. The host judges the files.
# Set by capture.sh above this line: KC_TOP, KC_HARNESS, KC_SIGNALS, KC_RUN, and
# the guest architecture's tools on the host's root: KC_USBIP, KC_USBIPD,
# KC_APLAY, KC_ARECORD, with KC_LIBS, the folders of their libraries (or empty);
# KC_LATENCY non-empty times the round trip through the gadget's loop.
. "/host$KC_TOP/tests/kernel/gadgets.sh"
[ -z "$KC_LIBS" ] || export LD_LIBRARY_PATH="$KC_LIBS"
R=$KT_RESULTS

kc_now_ms() { awk '{ printf "%d", $1 * 1000 }' /proc/uptime; }
# Sets H (the host's card, from usbip) and G (the gadget's own card).
kc_cards() {
  H="" G=""
  for c in /proc/asound/card[0-9]*; do
    [ -d "$c" ] || continue
    if grep -qs Gadget "$c/id"; then G=${c##*card}; elif [ -f "$c/stream0" ]; then H=${c##*card}; fi
  done
}
kc_wait_cards() {
  i=0
  while [ $i -lt 40 ]; do
    kc_cards
    [ -n "$H" ] && [ -n "$G" ] && return 0
    usleep 200000
    i=$((i + 1))
  done
  echo "no host card came (gadget card '$G')"
  return 1
}
# The device side's daemon, which answers the imports; started again if it went.
kc_daemon() {
  pidof usbipd >/dev/null && return 0
  in_host "$KC_USBIPD" --device -D 2>/dev/null
  usleep 500000
}
# The device controller is offered again only once its last connection is torn
# down (usbip_status 1: available); an import before it is refused. Waits 5 s
# at most.
kc_vudc_ready() {
  i=0
  while s=$(cat /sys/devices/platform/usbip-vudc.0/usbip_status 2>/dev/null); [ "$s" != 1 ]; do
    [ $i -lt 50 ] || { echo "usbip-vudc.0 not available after 5 s (usbip_status '$s')"; return 1; }
    usleep 100000
    i=$((i + 1))
  done
}
# usbip's "record connection" complaint is its state file on the read-only root.
# A refused import is tried again with the gadget bound afresh, three times.
kc_attach() {
  for try in 1 2 3; do
    kc_daemon
    kc_vudc_ready
    in_host "$KC_USBIP" attach -r 127.0.0.1 -d usbip-vudc.0 2>&1 | grep -v "record connection"
    kc_wait_cards && return 0
    echo "" >"$KC_GADGET/UDC"
    echo usbip-vudc.0 >"$KC_GADGET/UDC"
    sleep 1
  done
  return 1
}
kc_detach() { in_host "$KC_USBIP" detach -p 0 >/dev/null 2>&1; }
harness() { in_host "$KC_HARNESS" "$@"; }

# The gadget plays FILE (non-blocking: started before the host's stream opens).
# Its complaints (an underrun: the player starved) go to LOG. The gadget's card
# buffers at most 64 KiB, 57 ms of 8 channels of 24 bits: its player and keeper
# run at a higher priority than the harness, so that the rig starves less.
gadget_play() { chroot /host "$KC_APLAY" -N -D "hw:$G,0" "$1" 2>>"$2" & GP=$!; renice -n -15 -p $GP >/dev/null; }
# The gadget keeps what the host plays: FORMAT CHANNELS RATE FILE; its
# complaints (an overrun) in FILE's name with .log for .wav.
gadget_keep() {
  chroot /host "$KC_ARECORD" -q -N -D "hw:$G,0" -f "$1" -c "$2" -r "$3" "$4" 2>>"${4%.wav}.log" & GK=$!
  renice -n -15 -p $GK >/dev/null
}
gadget_stop() { for p in "$@"; do kill -INT "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; }
# The gadget's card sends back what it receives, as a loop cable would: its
# keeper into its player through a pipe, each with a 20 ms buffer, complaints
# to LOG. Sets GL (both processes). The pipe is in the host root's /dev/shm, the
# guest's tmpfs, where both see it.
gadget_loop() {  # LOG
  rm -f /host/dev/shm/loop && mkfifo /host/dev/shm/loop
  chroot /host "$KC_ARECORD" -q -N -D "hw:$G,0" -f S16_LE -c 2 -r 48000 -t raw --buffer-time=20000 \
    --period-time=5000 /dev/shm/loop 2>>"$1" &
  GL=$!
  chroot /host "$KC_APLAY" -q -N -D "hw:$G,0" -f S16_LE -c 2 -r 48000 -t raw --buffer-time=20000 \
    --period-time=5000 /dev/shm/loop 2>>"$1" &
  GL="$GL $!"
  for p in $GL; do renice -n -15 -p $p >/dev/null; done
}

# record NAME RATE SECONDS REFERENCE [HARNESS OPTIONS]: the gadget plays the
# reference, the harness records through the module.
record() {
  name=$1 rate=$2 seconds=$3 ref=$4
  shift 4
  gadget_play "$KC_SIGNALS/$ref" "$D/$name.gadget.log"
  usleep 200000
  harness record "$D/$name.wav" --alsa -D "$H" -r "$rate" -t "$seconds" --tone 997 "$@" >"$D/$name.txt" 2>&1
  echo $? >"$D/$name.status"
  gadget_stop $GP
}
# play NAME: the harness plays the 44.1 kHz signal through the module; the gadget
# keeps it, in the card's own layout.
play() {
  gadget_keep "$(kc_format "$shape" c)" "$(kc_layout_channels "$shape" c)" "$KC_PLAY_RATE" "$D/$1-gadget.wav"
  usleep 200000
  harness play "$KC_SIGNALS/play-44k1.wav" --alsa -D "$H" -o "$D/$1" >"$D/$1.txt" 2>&1
  echo $? >"$D/$1.status"
  usleep 300000
  gadget_stop $GK
}
# What the card plays once the harness stops writing: a standby at 2 s of
# audio, the harness stopped (SIGSTOP: no write, no standby, no close) for a
# second 3.5 s in, then its end; the gadget keeps a second past it.
play_silence() {
  gadget_keep "$(kc_format "$shape" c)" "$(kc_layout_channels "$shape" c)" "$KC_PLAY_RATE" "$D/silence-gadget.wav"
  usleep 200000
  chroot /host "$KC_HARNESS" play "$KC_SIGNALS/play-44k1.wav" --alsa -D "$H" -o "$D/silence" --standby-at 2 \
    >"$D/silence.txt" 2>&1 &
  hp=$!
  usleep 3500000
  kill -STOP $hp
  sleep 1
  kill -CONT $hp
  wait $hp
  echo $? >"$D/silence.status"
  sleep 1
  gadget_stop $GK
}
# The rig alone, no module: the host's card played and recorded in its own
# layout with aplay/arecord, 2 s each way, against the gadget's card.
rig() {
  gadget_keep "$(kc_format "$shape" c)" "$(kc_layout_channels "$shape" c)" 48000 "$D/rig-play-gadget.wav"
  usleep 200000
  in_host "$KC_APLAY" -q -D "hw:$H,0" -d 2 "$KC_SIGNALS/$(kc_signal "$shape" c card)" 2>"$D/rig-play.txt"
  echo $? >"$D/rig-play.status"
  usleep 300000
  gadget_stop $GK
  gadget_play "$KC_SIGNALS/$(kc_signal "$shape" p card)" "$D/rig-rec.gadget.log"
  usleep 200000
  in_host "$KC_ARECORD" -q -D "hw:$H,0" -f "$(kc_format "$shape" p)" -c "$(kc_layout_channels "$shape" p)" \
    -r 48000 -d 2 "$D/rig-rec.wav" 2>"$D/rig-rec.txt"
  echo $? >"$D/rig-rec.status"
  gadget_stop $GP
}

ip link set lo up
insmod /modules/vudc/usbip-vudc.ko || { echo "the patched usbip-vudc did not load"; exit 1; }
mount -t configfs none /sys/kernel/config
kc_daemon

for shape in $KC_RUN; do
  D=$R/$shape
  mkdir -p "$D"
  echo "== $shape"
  kc_gadget_build "$shape" || { echo "gadget $shape not built"; continue; }
  t0=$(kc_now_ms)
  if ! kc_attach; then kc_gadget_remove; continue; fi
  echo "attached in $(($(kc_now_ms) - t0)) ms: host card $H, gadget card $G"
  cp "/proc/asound/card$H/stream0" "$D/stream0"
  harness probe --alsa -D "$H" >"$D/probe.txt" 2>&1
  rec_ch=$(kc_layout_channels "$shape" p)
  KC_PLAY_RATE=$(kc_attr "$shape" c_srate 48000 | cut -d, -f1)
  ! kc_wide "$shape" || rig
  record rec-48000 48000 10 "$(kc_signal "$shape" p card)"
  # 16000 Hz: from the card where it offers it, else through the converter.
  case $shape:$(kc_attr "$shape" p_srate 48000) in
    *16000*) record rec-16000 16000 4 "ref-16000-$rec_ch.wav" ;;
    duplex-48k:*) record rec-16000 16000 4 "ref-48000-$rec_ch.wav" ;;
  esac
  ! kc_listed "$shape" "$KC_ROUNDING" || record rec-rounded 48000 4 "$(kc_signal "$shape" p low)"
  play play
  ! kc_listed "$shape" "$KC_SILENCE" || play_silence
  if [ "$shape" = duplex-48k ]; then
    record standby 48000 6 ref-48000-2.wav --standby-at 3
    # Both directions at once on one card.
    gadget_play "$KC_SIGNALS/ref-48000-2.wav" "$D/duplex-rec.gadget.log"
    gadget_keep S16_LE 2 48000 "$D/duplex-play-gadget.wav"
    usleep 200000
    harness record "$D/duplex-rec.wav" --alsa -D "$H" -r 48000 -t 6 --tone 997 >"$D/duplex-rec.txt" 2>&1 &
    rec=$!
    harness play "$KC_SIGNALS/play-44k1.wav" --alsa -D "$H" -o "$D/duplex-play" >"$D/duplex-play.txt" 2>&1
    echo $? >"$D/duplex-play.status"
    wait $rec
    echo $? >"$D/duplex-rec.status"
    usleep 300000
    gadget_stop $GP $GK
    # A guest starved in full duplex can lose its USB/IP link (vhci "disconnect
    # device"): said, for the judge, and attached again for the detach.
    kc_cards
    if [ -z "$H" ]; then
      echo "the card went during full duplex: attached again"
      touch "$D/duplex.dropped"
      kc_detach
      kc_attach || { kc_gadget_remove; continue; }
    fi
    # The round trip through Linux's driver and the module, both streams in one
    # harness: at the card's rate, and through the capture's converter.
    if [ -n "$KC_LATENCY" ]; then
      gadget_loop "$D/loop.gadget.log"
      usleep 200000
      for rate in 48000 16000; do
        n=$(wc -l <"$D/loop.gadget.log")
        harness latency --alsa -D "$H" -r $rate -o "$D/latency-$rate" >"$D/latency-$rate.txt" 2>&1
        echo $? >"$D/latency-$rate.status"
        # The loop's complaints during this run, for the judge.
        tail -n +$((n + 1)) "$D/loop.gadget.log" >"$D/latency-$rate.gadget.log"
      done
      gadget_stop $GL
    fi
    # The card pulled 4 s into a 10 s recording, then put back.
    gadget_play "$KC_SIGNALS/ref-48000-2.wav" "$D/detach.gadget.log"
    usleep 200000
    harness record "$D/detach.wav" --alsa -D "$H" -r 48000 -t 10 --tone 997 >"$D/detach.txt" 2>&1 &
    rec=$!
    sleep 4
    kc_detach
    wait $rec
    echo $? >"$D/detach.status"
    gadget_stop $GP
    kc_attach && record reattach 48000 3 ref-48000-2.wav
  fi
  kc_detach
  kc_gadget_remove
  usleep 500000
done
dmesg >"$R/dmesg.txt"
