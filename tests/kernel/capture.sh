#!/usr/bin/env bash
# The real-kernel capture stage: card shapes of gadgets.sh as USB audio gadgets
# on the patched usbip-vudc (vudc/), bound by the kernel's snd-usb-audio over
# usbip in one guest (x86-64, or ARMv7 on Debian's armmp kernel with the ARMv7
# harness); the harness records and plays through the module, the gadget's own
# card plays the reference and keeps what it received; judged here.
# Usage: capture.sh [amd64|armhf] [BUILD_DIR [SHAPE...]]
# (default amd64; build/native, or build/armv7 for armhf; the arch's shapes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
arch=amd64
case ${1:-} in amd64|armhf) arch=$1; shift ;; esac
default_build=build/native
[ $arch = armhf ] && default_build=build/armv7
build=$(cd "${1:-$top/$default_build}" && pwd)
shift || true
. "$top/scripts/packages.sh"
. "$here/lib.sh"
ensure_packages qemu-system-x86 qemu-system-arm busybox-static cpio kmod alsa-utils usbip patch make sox xz-utils
if [ $arch = armhf ]; then ensure_architecture armhf; fi
kernel_fetch $arch
version=$(apt-cache show "linux-image-$KERNEL_VERSION:$arch" | sed -n 's/^Version: //p' | head -n 1)
case $arch in
  amd64)
    ensure_packages "linux-headers-$KERNEL_VERSION"
    ko=$(bash "$here/vudc/build.sh" "$KERNEL_VERSION" "$version" "$KT_CACHE/amd64")
    wav_check=$build/tests/kernel/wav-check
    # Eight shapes: the guest ran 306 s on two cores; loaded, half as fast again.
    work=$top/build/kernel-capture timeout=1200
    tools="KC_USBIP=/usr/sbin/usbip KC_USBIPD=/usr/sbin/usbipd KC_APLAY=/usr/bin/aplay KC_ARECORD=/usr/bin/arecord KC_LIBS="
    # The round trip through the gadget's loop (duplex-48k); KC_LATENCY= leaves it out.
    tools="$tools KC_LATENCY=${KC_LATENCY-yes}"
    # The guest's TSC, calibrated under TCG, runs off by tenths of a per cent; the
    # emulated HPET keeps qemu's own time.
    export KERNEL_APPEND=clocksource=hpet ;;
  armhf)
    # The armmp headers' kbuild programs are armhf binaries: the host's own
    # linux-kbuild of the same version builds with them, cross-compiling.
    kbuild=linux-kbuild-${version%.*}  # 6.1.195-1 -> 6.1
    ensure_packages "linux-headers-${KERNEL_VERSION%-armmp}-common" gcc-arm-linux-gnueabihf qemu-user \
      libc6:armhf libstdc++6:armhf libasound2:armhf libsndfile1:armhf
    # Its helper programs must be those of the kernel's own version.
    [ "$(dpkg-query -W -f='${Version}' "$kbuild" 2>/dev/null)" = "$version" ] || ensure_packages "$kbuild=$version"
    package_fetch armhf "linux-headers-$KERNEL_VERSION"
    headers=$PACKAGE_ROOT/usr/src/linux-headers-$KERNEL_VERSION
    ln -sfn "/usr/lib/$kbuild/scripts" "$headers/scripts"
    ln -sfn "/usr/lib/$kbuild/tools" "$headers/tools"
    ko=$(bash "$here/vudc/build.sh" "$KERNEL_VERSION" "$version" "$KT_CACHE/armhf" "$headers" arm arm-linux-gnueabihf-)
    wav_check=$top/build/native/tests/kernel/wav-check
    # Three shapes: the guest ran 139 s on two cores; loaded, twice that.
    work=$top/build/kernel-capture-armhf timeout=900
    # The gadget's player and usbip for armhf, with the libraries they need
    # beyond the host's armhf multiarch ones, unpacked into the cache.
    libs=""
    for p in alsa-utils usbip libudev1 libwrap0 libnsl2 libtirpc3 libgssapi-krb5-2 libkrb5-3 \
             libk5crypto3 libcom-err2 libkrb5support0 libkeyutils1; do
      package_fetch armhf $p
      [ $p = alsa-utils ] && continue
      for d in "$PACKAGE_ROOT"/{,usr/}lib/arm-linux-gnueabihf; do
        if [ -d "$d" ]; then libs=$libs${libs:+:}$d; fi
      done
    done
    p=$KT_CACHE/armhf/packages
    tools="KC_USBIP=$p/usbip/usr/sbin/usbip KC_USBIPD=$p/usbip/usr/sbin/usbipd KC_APLAY=$p/alsa-utils/usr/bin/aplay"
    tools="$tools KC_ARECORD=$p/alsa-utils/usr/bin/arecord KC_LIBS=$libs"
    # The round trip is timed by hand only (KC_LATENCY=yes): the single emulated
    # CPU has under-run the converted play many times a run and can drop the
    # rig's link in full duplex, which would take the detach after it.
    tools="$tools KC_LATENCY=${KC_LATENCY-}"
    # The judge's simulated card runs the same ARMv7 harness, in user-mode qemu.
    # The emulated CPU falls behind the audio with the whole rig on it (the reads
    # after a detach took 1.12 times the audio left on 2 cores): its pace is held
    # at the lower bound, as the playback stage's on ARMv7, and 1.5 above. In
    # full duplex it can starve the rig's USB/IP link until it drops (once in
    # a run on 2 cores, after 10 under-runs): reported, and attached again.
    export KC_EMULATOR=qemu-arm KC_PACE_OVER=1.5 KC_LINK_DROP=reported ;;
esac
mkdir -p "$work/signals"
initramfs_build $arch "$work/initrd.gz" configfs libcomposite usb_f_uac2 usb_f_uac1 usbip-core \
  udc-core vhci-hcd snd-usb-audio 9p 9pnet_virtio virtio_pci -- "$ko=modules/vudc/usbip-vudc.ko"

# What the gadget plays: a 997 Hz tone at -6 dBFS (its pattern repeats only after
# a second at 48 kHz, so a lost or repeated frame shows) on channels 1 and 2;
# channels 3 on carry tones of their own (1497, 1997, ... Hz), so a channel taken
# for another shows too.
signal() {  # FILE RATE CHANNELS SECONDS
  local tones="sine 997" c
  for ((c = 2; c <= $3; c++)); do tones="$tones sine $((c > 2 ? 997 + 500 * (c - 2) : 997))"; done
  [ -f "$1" ] || sox -q -D -n -r "$2" -c "$3" -b 16 "$1" synth "$4" $tones gain -6.02
}
for ch in 1 2; do
  signal "$work/signals/ref-48000-$ch.wav" 48000 $ch 16
  signal "$work/signals/ref-16000-$ch.wav" 16000 $ch 8
done
signal "$work/signals/play-44k1.wav" 44100 2 5

. "$here/gadgets.sh"
shapes="$*"
[ -n "$shapes" ] || shapes=$(kc_shape_names $arch | tr '\n' ' ')
# Each direction's reference in the card's layout: widened exactly by sox (the
# 16-bit value in the top bits, the rest 0); for the rounding check, with low
# bits set, and what rounding them must give.
for shape in $shapes; do
  for d in p c; do
    ref=$work/signals/$(kc_signal $shape $d ref) card=$work/signals/$(kc_signal $shape $d card)
    signal "$ref" 48000 "$(kc_layout_channels $shape $d)" 16
    [ -f "$card" ] || sox -q -D "$ref" -b "$(kc_bits $shape $d)" "$card"
  done
  low=$work/signals/$(kc_signal $shape p low)
  if kc_listed $shape "$KC_ROUNDING" && [ ! -f "$low" ]; then
    "$wav_check" low-bits "$work/signals/$(kc_signal $shape p ref)" "$(kc_bits $shape p)" "$low" \
      "$work/signals/$(kc_signal $shape p rounded)"
  fi
done
guest=$work/guest.sh
{ echo "KC_TOP='$top' KC_HARNESS='$build/tools/usb-audio-harness' KC_SIGNALS='$work/signals' KC_RUN='$shapes'"
  echo "$tools"
  cat "$here/capture-guest.sh"; } >"$guest"
results=$work/results
start=$(date +%s)
status=0
# Gadget, USB/IP and host driver share the guest: on one emulated CPU an x86-64
# full-duplex run on a two-core machine fell to two thirds of real time, with
# two it kept time. On ARMv7 two lost frames and a card's stream0 once (see
# docs/real-kernel.md): one there.
smp=2
[ $arch = armhf ] && smp=1
KT_SMP=${KT_SMP:-$smp} kernel_boot $arch "$work/initrd.gz" "$results" "$guest" $timeout || status=$?
echo "capture stage ($arch): the guest ran $(( $(date +%s) - start )) s (status $status)"
bash "$here/capture-judge.sh" "$results" "$work/signals" "$build/tools/usb-audio-harness" \
  "$wav_check" $shapes || status=1
exit $status
