# Sourced by the guest script (busybox sh, in the initramfs's root): the
# helpers a guest check uses.

# Runs a program of the host's root (shared read-only), with the guest's /proc,
# /sys, /dev, a tmpfs /dev/shm (TMPDIR and HOME) and the results folder at its
# host path.
in_host() { chroot /host "$@"; }

# Has the host send one line to qemu's monitor (e.g. "device_del ua") and
# waits until it was sent; 1 when the host did not take it within 20 s.
kt_monitor() {
  kt_asked=$((${kt_asked:-0} + 1))
  echo "$*" >"$KT_RESULTS/.ask.$kt_asked.part"
  mv "$KT_RESULTS/.ask.$kt_asked.part" "$KT_RESULTS/ask.$kt_asked"
  kt_waited=0
  while [ ! -e "$KT_RESULTS/sent.$kt_asked" ]; do
    kt_waited=$((kt_waited + 1))
    [ $kt_waited -gt 400 ] && { echo "kt_monitor: the host did not send '$*'" >&2; return 1; }
    usleep 50000
  done
}
