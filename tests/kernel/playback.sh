#!/usr/bin/env bash
# The module plays through Linux's own USB audio driver: Debian's kernel boots
# under qemu (TCG) with qemu's emulated USB audio card, the harness plays through
# the module and ALSA inside the guest, and the host judges what the card got.
#   tests/kernel/playback.sh amd64|armhf
# Needs the native build (build/native) and, for armhf, the ARMv7 one (build/armv7).
set -euo pipefail
arch=${1:?usage: playback.sh amd64|armhf}
cd "$(dirname "$0")/../.."
. tests/kernel/lib.sh
. scripts/packages.sh
ensure_packages qemu-system-x86 qemu-system-arm busybox-static cpio kmod alsa-utils sox

case $arch in
  amd64) build=build/native checks=abcde timeout=300 amixer=/usr/bin/amixer
         # The guest's TSC, calibrated under TCG, runs off by up to 0.2 %; the
         # emulated HPET keeps qemu's own time.
         export KERNEL_APPEND=clocksource=hpet ;;
  armhf) build=build/armv7 checks=abd timeout=420
         package_fetch armhf alsa-utils
         amixer=$PACKAGE_ROOT/usr/bin/amixer ;;
  *) echo "usage: playback.sh amd64|armhf" >&2; exit 2 ;;
esac
top=$(pwd)
harness=$top/$build/tools/usb-audio-harness
wav_check=$top/build/native/tests/kernel/wav-check
for f in "$harness" "$wav_check"; do
  [ -x "$f" ] || { echo "kernel: $f is not built" >&2; exit 1; }
done

# The signal: a 997 Hz tone at -6 dBFS, 44.1 kHz stereo.
signals=$top/build/kernel-signals
mkdir -p "$signals"
for s in 10 6 2; do
  [ -f "$signals/tone-${s}s.wav" ] ||
    sox -q -n -r 44100 -c 2 -b 16 "$signals/tone-${s}s.wav" synth "$s" sine 997 gain -6
done

initrd=$KT_CACHE/$arch/initramfs-usb-audio.cpio.gz
initramfs_build "$arch" "$initrd" virtio_pci 9pnet_virtio 9p xhci_pci snd_usb_audio

checks=${KERNEL_CHECKS:-$checks}  # a subset of the letters, e.g. KERNEL_CHECKS=abd
results=${KERNEL_RESULTS:-$top/build/kernel-$arch}
guest=$(mktemp "${TMPDIR:-/tmp}/kt-guest.XXXXXX")
trap 'rm -f "$guest"' EXIT
{
  printf 'HARNESS=%s\nAMIXER=%s\nSIGNALS=%s\nCHECKS=%s\n' "$harness" "$amixer" "$signals" "$checks"
  cat tests/kernel/playback-guest.sh
} >"$guest"
# One wav audiodev per card the guest plugs in, each keeping what its card got.
devices=(-device qemu-xhci -device usb-audio,audiodev=a,id=ua)
for a in a c d e m; do
  devices+=(-audiodev "wav,id=$a,path=$results/card-$a.wav,out.frequency=48000")
done
started=$(date +%s)
status=0
kernel_boot "$arch" "$initrd" "$results" "$guest" "$timeout" "${devices[@]}" || status=$?
echo "kernel: $arch guest ran $(($(date +%s) - started)) s, status $status"
bash tests/kernel/playback-judge.sh "$results" "$checks" "$wav_check" "$status" "$arch"
