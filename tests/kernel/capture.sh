#!/usr/bin/env bash
# The real-kernel capture stage: every card shape of gadgets.sh as a USB audio
# gadget on the patched usbip-vudc (vudc/), bound by the kernel's snd-usb-audio
# over usbip in one x86-64 guest; the harness records and plays through the
# module, the gadget's own card plays the reference and keeps what it received;
# judged here. Usage: capture.sh [BUILD_DIR [SHAPE...]] (default build/native, all).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build/native}" && pwd)
shift || true
. "$top/scripts/packages.sh"
. "$here/lib.sh"
ensure_packages qemu-system-x86 busybox-static cpio kmod alsa-utils usbip patch make sox xz-utils
kernel_fetch amd64
ensure_packages "linux-headers-$KERNEL_VERSION"
version=$(apt-cache show "linux-image-$KERNEL_VERSION" | sed -n 's/^Version: //p' | head -n 1)
work=$top/build/kernel-capture
mkdir -p "$work/signals"

ko=$(bash "$here/vudc/build.sh" "$KERNEL_VERSION" "$version" "$KT_CACHE/amd64")
initramfs_build amd64 "$work/initrd.gz" configfs libcomposite usb_f_uac2 usb_f_uac1 usbip-core \
  udc-core vhci-hcd snd-usb-audio 9p 9pnet_virtio virtio_pci -- "$ko=modules/vudc/usbip-vudc.ko"

# What the gadget plays: a 997 Hz tone at -6 dBFS (its pattern repeats only after
# a second at 48 kHz, so a lost or repeated frame shows), all channels alike.
signal() {  # FILE RATE CHANNELS SECONDS
  [ -f "$1" ] || sox -q -D -n -r "$2" -c "$3" -b 16 "$1" synth "$4" sine 997 gain -6.02
}
for ch in 1 2; do
  signal "$work/signals/ref-48000-$ch.wav" 48000 $ch 16
  signal "$work/signals/ref-16000-$ch.wav" 16000 $ch 8
done
signal "$work/signals/play-44k1.wav" 44100 2 5

shapes="$*"
[ -n "$shapes" ] || shapes=$(. "$here/gadgets.sh" && kc_shape_names | tr '\n' ' ')
guest=$work/guest.sh
{ echo "KC_TOP='$top' KC_HARNESS='$build/tools/usb-audio-harness' KC_SIGNALS='$work/signals' KC_RUN='$shapes'"
  cat "$here/capture-guest.sh"; } >"$guest"
results=$work/results
start=$(date +%s)
status=0
# The guest's TSC, calibrated under TCG, runs off by tenths of a per cent; the
# emulated HPET keeps qemu's own time. Gadget, USB/IP and host driver share the
# guest: on one emulated CPU a full-duplex run on a two-core machine fell to
# two thirds of real time, with two it kept time.
KT_SMP=${KT_SMP:-2} KERNEL_APPEND=clocksource=hpet kernel_boot amd64 "$work/initrd.gz" "$results" "$guest" 900 || status=$?
echo "capture stage: the guest ran $(( $(date +%s) - start )) s (status $status)"
bash "$here/capture-judge.sh" "$results" "$work/signals" "$build/tools/usb-audio-harness" \
  "$build/tests/kernel/wav-check" $shapes || status=1
exit $status
