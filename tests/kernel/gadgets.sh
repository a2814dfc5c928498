# Sourced by the capture stage's guest script (busybox sh): the card shapes, each
# one USB audio gadget built with configfs, and their building and removal.
# Attributes are f_uac1/f_uac2's (the kernel's Documentation/usb/gadget-testing.rst):
# p_ is the gadget's playback, that is the host's capture; c_ the host's playback.
# Every shape has both directions: f_uac2 renumbers its clock IDs only for the
# directions a gadget has, so a one-direction gadget after another one-direction
# gadget answers the rate query with a stale default.

# name          armhf function speed       attributes
KC_SHAPES='
duplex-48k      yes   uac2     high-speed  p_chmask=3 p_srate=48000 c_chmask=3 c_srate=48000
mono-mic        -     uac2     high-speed  p_chmask=1 p_srate=16000,48000 c_chmask=3 c_srate=48000
multi-rate      -     uac2     high-speed  p_chmask=3 p_srate=16000,48000 c_chmask=3 c_srate=44100,48000,96000
24-bit          yes   uac2     high-speed  p_ssize=3 c_ssize=3 p_srate=48000 c_srate=48000
s32-6out-4in    -     uac2     high-speed  p_ssize=4 p_chmask=15 c_ssize=4 c_chmask=63 p_srate=48000 c_srate=48000
s24-8ch         -     uac2     high-speed  p_ssize=3 p_chmask=255 c_ssize=3 c_chmask=255 p_srate=48000 c_srate=48000
s16-4out        -     uac2     high-speed  p_chmask=3 c_chmask=15 p_srate=48000 c_srate=48000
uac1-full       yes   uac1     full-speed  p_chmask=3 p_srate=48000 c_chmask=3 c_srate=48000
'
# f_uac2 picks each endpoint's bInterval (p_hs_bint/c_hs_bint 0): the largest
# whose packet fits 1024 bytes, so 6 channels of 32 bits and 8 of 24 run at
# 500 us packets, the rest at 1 ms.
KC_GADGET=/sys/kernel/config/usb_gadget/rig

kc_shape_line() { echo "$KC_SHAPES" | awk -v n="$1" '$1 == n'; }
# The shapes run on ARCH: all on amd64; on armhf, whose emulated CPU falls behind
# the rig, those marked (the stage's time is held to about 5 minutes).
kc_shape_names() {  # [ARCH]
  echo "$KC_SHAPES" | awk -v a="${1:-amd64}" 'NF && (a == "amd64" || $2 == "yes") { print $1 }'
}
# One attribute of a shape, or DEFAULT when the shape does not set it.
kc_attr() {  # SHAPE ATTRIBUTE DEFAULT
  v=$(kc_shape_line "$1" | tr ' ' '\n' | sed -n "s/^$2=//p")
  echo "${v:-$3}"
}
kc_channels() { m=$1 n=0; while [ "$m" -gt 0 ]; do n=$((n + (m & 1))); m=$((m >> 1)); done; echo $n; }
# A direction's layout, p (the host's capture) or c (its playback): ALSA's
# format name, the bits of a sample and the channel count.
kc_format() {  # SHAPE p|c
  case $(kc_attr "$1" "$2_ssize" 2) in 3) echo S24_3LE ;; 4) echo S32_LE ;; *) echo S16_LE ;; esac
}
kc_bits() { echo $(($(kc_attr "$1" "$2_ssize" 2) * 8)); }  # SHAPE p|c
kc_layout_channels() { kc_channels "$(kc_attr "$1" "$2_chmask" 3)"; }  # SHAPE p|c
# True for a shape with a direction in another layout than 16-bit mono or stereo.
kc_wide() {  # SHAPE
  for kc_d in p c; do
    [ "$(kc_bits "$1" $kc_d)" = 16 ] && [ "$(kc_layout_channels "$1" $kc_d)" -le 2 ] || return 0
  done
  return 1
}
# The 48 kHz signals a direction's gadget plays or keeps, by file name (the
# stage makes them): the 16-bit reference (all the module's stream may hold),
# that reference in the card's layout (widened, low bits 0), and for the
# rounding check the widened one with low bits set and what rounding it gives.
kc_signal() {  # SHAPE p|c ref|card|low|rounded
  kc_n=ref-48000-$(kc_layout_channels "$1" "$2") kc_b=$(kc_bits "$1" "$2")
  case $3:$kc_b in
    ref:*|card:16) echo "$kc_n.wav" ;;
    card:*) echo "$kc_n-$kc_b.wav" ;;
    *) echo "$kc_n-$kc_b-$3.wav" ;;
  esac
}
# The checks only some shapes get: a recording of samples with low bits set,
# which the module must round (a 24-bit and a 32-bit card), and what the card
# plays once the harness stops writing, pauses, stands by and ends.
KC_ROUNDING='24-bit s32-6out-4in'
KC_SILENCE='s32-6out-4in'
kc_listed() { case " $2 " in *" $1 "*) return 0 ;; esac; return 1; }  # SHAPE LIST

# Builds SHAPE's gadget and binds it to the virtual device controller.
kc_gadget_build() {  # SHAPE
  set -- $(kc_shape_line "$1")
  shift 2
  fn=$1 speed=$2
  shift 2
  g=$KC_GADGET
  mkdir "$g" || return 1
  echo 0x1d6b >"$g/idVendor"
  echo 0x0104 >"$g/idProduct"
  echo "$speed" >"$g/max_speed"
  mkdir "$g/strings/0x409"
  echo Korvane >"$g/strings/0x409/manufacturer"
  echo "Rig $fn" >"$g/strings/0x409/product"
  mkdir "$g/functions/$fn.usb0" "$g/configs/c.1"
  for a in "$@"; do
    echo "${a#*=}" >"$g/functions/$fn.usb0/${a%%=*}" || { echo "gadget: cannot set $a" >&2; return 1; }
  done
  ln -s "$g/functions/$fn.usb0" "$g/configs/c.1/"
  echo usbip-vudc.0 >"$g/UDC"
}

kc_gadget_remove() {
  g=$KC_GADGET
  [ -d "$g" ] || return 0
  echo "" >"$g/UDC" 2>/dev/null
  rm -f "$g"/configs/c.1/*.usb0
  rmdir "$g"/configs/c.1 "$g"/functions/* "$g"/strings/0x409 "$g"
}
