#!/bin/sh
# The initramfs's first process: loads the listed modules, mounts the host's
# root (read-only, at /host) and the results folder (writable, at its host path
# both here and under /host), runs the guest script there and powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs tmp /tmp
for m in $(cat /modules/order); do
  insmod "/modules/$m" 2>>/tmp/insmod.log
done
results=$(sed -n 's/.*kt\.results=\([^ ]*\).*/\1/p' /proc/cmdline)
mount -t 9p -o trans=virtio,version=9p2000.L,ro host /host
mkdir -p "$results"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results "$results"
# Programs run with "chroot /host" see the guest's kernel files, devices, a
# writable /dev/shm and the results folder at the same path. The host's /tmp
# stays visible: a checkout there is as readable as anywhere else.
mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
mount -t devtmpfs dev /host/dev
mkdir -p /host/dev/shm
mount -t tmpfs shm /host/dev/shm
mount --bind "$results" "/host$results"
cat /tmp/insmod.log >"$results/insmod.log"
export KT_RESULTS="$results" TMPDIR=/dev/shm HOME=/dev/shm
cd "$results"
sh -c '. /kt-lib.sh && . "$KT_RESULTS/guest.sh"' >"$results/guest.log" 2>&1
echo $? >"$results/guest.status"
sync
umount "/host$results" "$results" 2>/dev/null
poweroff -f
