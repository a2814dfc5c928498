# Sourced: the pieces of a real-kernel test. Debian's kernel for an architecture,
# an initramfs with busybox and a chosen list of kernel modules, and a qemu boot
# (TCG) in which a guest script runs with the host's root shared read-only and a
# results folder shared writable. See tests/kernel/README.md for the interface.

# The repository's top and the cache of kernels and busyboxes.
KT_TOP=${KT_TOP:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
KT_CACHE=${KT_CACHE:-$KT_TOP/build/kernel-cache}

# apt-get as root cannot hand the download to its sandbox user in our folder.
KT_APT_USER=""
[ "$(id -u)" -eq 0 ] && KT_APT_USER="-o APT::Sandbox::User=root"

kt_log() { echo "kernel: $*" >&2; }

# Debian's architecture name, its kernel package and the qemu that runs it.
kt_arch_facts() {  # ARCH
  case $1 in
    amd64) KT_PACKAGE=linux-image-amd64 KT_QEMU=qemu-system-x86_64 KT_CONSOLE=ttyS0 ;;
    armhf) KT_PACKAGE=linux-image-armmp KT_QEMU=qemu-system-arm KT_CONSOLE=ttyAMA0 ;;
    *) kt_log "unknown architecture '$1' (amd64 or armhf)"; return 1 ;;
  esac
}

# Downloads one Debian package by name (for ARCH) and unpacks it into DIR.
kt_unpack() {  # ARCH PACKAGE DIR
  local tmp
  tmp=$(mktemp -d "$KT_CACHE/.download.XXXXXX")
  (cd "$tmp" && apt-get download -qq $KT_APT_USER "$2:$1" >/dev/null) || { rm -rf "$tmp"; kt_log "cannot download $2:$1"; return 1; }
  mkdir -p "$3"
  dpkg-deb -x "$tmp"/*.deb "$3"
  rm -rf "$tmp"
}

# Sets KERNEL_ROOT (the unpacked package: boot/ and lib/modules/), KERNEL_VERSION
# and KERNEL_IMAGE for ARCH, fetching the kernel package the first time.
kernel_fetch() {  # ARCH
  kt_arch_facts "$1" || return 1
  local dir=$KT_CACHE/$1/kernel
  if [ ! -f "$dir/.ready" ]; then
    mkdir -p "$KT_CACHE/$1"
    rm -rf "$dir"
    # The meta package names the versioned image it depends on.
    local meta image
    meta=$(mktemp -d "$KT_CACHE/.meta.XXXXXX")
    (cd "$meta" && apt-get download -qq $KT_APT_USER "$KT_PACKAGE:$1" >/dev/null) || { rm -rf "$meta"; kt_log "cannot download $KT_PACKAGE:$1"; return 1; }
    image=$(dpkg-deb -f "$meta"/*.deb Depends | tr ',' '\n' | sed -n 's/^ *\(linux-image-[^ ]*\).*/\1/p' | head -n 1)
    rm -rf "$meta"
    [ -n "$image" ] || { kt_log "$KT_PACKAGE names no image"; return 1; }
    kt_log "fetching $image ($1)"
    kt_unpack "$1" "$image" "$dir" || return 1
    # The package leaves the module index to its install script.
    depmod -b "$dir" "$(ls "$dir/lib/modules" | head -n 1)" || return 1
    touch "$dir/.ready"
  fi
  KERNEL_ROOT=$dir
  KERNEL_VERSION=$(ls "$dir/lib/modules" | head -n 1)
  KERNEL_IMAGE=$dir/boot/vmlinuz-$KERNEL_VERSION
  [ -f "$KERNEL_IMAGE" ] || { kt_log "no kernel image in $dir"; return 1; }
}

# Sets PACKAGE_ROOT to Debian's PACKAGE for ARCH, unpacked into the cache.
package_fetch() {  # ARCH PACKAGE
  PACKAGE_ROOT=$KT_CACHE/$1/packages/$2
  [ -f "$PACKAGE_ROOT/.ready" ] && return 0
  rm -rf "$PACKAGE_ROOT"
  kt_unpack "$1" "$2" "$PACKAGE_ROOT" || return 1
  touch "$PACKAGE_ROOT/.ready"
}

# Sets BUSYBOX to a static busybox for ARCH: the host's own for amd64, Debian's
# armhf one unpacked into the cache otherwise.
busybox_fetch() {  # ARCH
  if [ "$1" = amd64 ] && [ "$(dpkg --print-architecture)" = amd64 ]; then
    BUSYBOX=/bin/busybox
    return 0
  fi
  package_fetch "$1" busybox-static || return 1
  BUSYBOX=$PACKAGE_ROOT/bin/busybox
}

# Builds OUT (a gzipped cpio) for ARCH: busybox, the named kernel modules with
# everything they depend on (loaded in that order at boot), and extra files
# given as SOURCE=DEST after "--". Rebuilt only when its inputs change.
initramfs_build() {  # ARCH OUT MODULE... [-- SOURCE=DEST...]
  local arch=$1 out=$2
  shift 2
  local modules=() extras=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do modules+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  extras=("$@")
  kernel_fetch "$arch" && busybox_fetch "$arch" || return 1
  local key
  key=$(printf '%s\n' "$arch" "$KERNEL_VERSION" "${modules[@]}" "${extras[@]}" |
        cat - "$KT_TOP/tests/kernel/init.sh" "$KT_TOP/tests/kernel/guest-lib.sh" "${extras[@]%%=*}" 2>/dev/null | sha256sum | cut -c1-16)
  if [ -f "$out" ] && [ "$(cat "$out.key" 2>/dev/null)" = "$key" ]; then return 0; fi
  local root
  root=$(mktemp -d "$KT_CACHE/.initramfs.XXXXXX")
  mkdir -p "$root"/{bin,dev,proc,sys,tmp,host,results,modules}
  cp "$BUSYBOX" "$root/bin/busybox"
  ln -s busybox "$root/bin/sh"
  cp "$KT_TOP/tests/kernel/init.sh" "$root/init"
  cp "$KT_TOP/tests/kernel/guest-lib.sh" "$root/kt-lib.sh"
  chmod +x "$root/init"
  # insmod lines in load order; a module already loaded is skipped at boot.
  local m ko seen=" "
  : >"$root/modules/order"
  for m in "${modules[@]}"; do
    modprobe -d "$KERNEL_ROOT" -S "$KERNEL_VERSION" --show-depends "$m" >"$root/modules/deps" 2>/dev/null ||
      { kt_log "no module $m in $KERNEL_VERSION"; rm -rf "$root"; return 1; }
    while read -r word ko _; do
      [ "$word" = insmod ] || continue  # "builtin NAME" needs nothing
      case $seen in *" $ko "*) continue ;; esac
      seen="$seen$ko "
      cp "$ko" "$root/modules/"
      basename "$ko" >>"$root/modules/order"
    done <"$root/modules/deps"
  done
  rm -f "$root/modules/deps"
  local e
  for e in "${extras[@]}"; do
    mkdir -p "$root/$(dirname "${e#*=}")"
    cp -a "${e%%=*}" "$root/${e#*=}"
  done
  mkdir -p "$(dirname "$out")"
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$out.part"
  rm -rf "$root"
  mv "$out.part" "$out"
  echo "$key" >"$out.key"
}

# Sends the guest's monitor requests (RESULTS/ask.N, one line each) to qemu's
# monitor, in order, and answers each with RESULTS/sent.N; until qemu ends.
kt_monitor_relay() {  # RESULTS FIFO-BASE QEMU-PID
  local n=1
  exec 7>"$2.in"
  while kill -0 "$3" 2>/dev/null; do
    if [ -f "$1/ask.$n" ]; then
      cat "$1/ask.$n" >&7
      touch "$1/sent.$n"
      n=$((n + 1))
      continue
    fi
    sleep 0.05
  done
}

# Boots ARCH's kernel with INITRD under qemu (TCG, KT_SMP CPUs, one by default)
# and runs GUEST (a busybox sh script, with tests/kernel/guest-lib.sh's helpers)
# in it. RESULTS (a host folder, emptied first) is shared writable at the same
# path inside the guest; the host's root is at /host, read-only. The guest's console goes to
# RESULTS/console.log, the script's output to RESULTS/guest.log, qemu's
# monitor's answers to RESULTS/monitor.log. Extra qemu arguments follow;
# KERNEL_APPEND adds to the kernel's command line. Returns the script's status;
# 124 when the boot outlasted TIMEOUT seconds.
kernel_boot() {  # ARCH INITRD RESULTS GUEST TIMEOUT [QEMU-ARGS...]
  local arch=$1 initrd=$2 results=$3 guest=$4 timeout=$5
  shift 5
  kernel_fetch "$arch" || return 1
  rm -rf "$results"
  mkdir -p "$results"
  results=$(cd "$results" && pwd)
  cp "$guest" "$results/guest.sh"
  local machine=()
  case $arch in
    # Under TCG a plain x86-64 model runs the converter faster than one with
    # AVX2, which the emulator does slowly.
    amd64) machine=(-M pc -cpu qemu64) ;;
    armhf) machine=(-M virt,highmem=off -cpu cortex-a15) ;;
  esac
  # The monitor on a pair of pipes: no socket path length, no extra tool.
  local fifo
  fifo=$(mktemp -d "${TMPDIR:-/tmp}/kt-monitor.XXXXXX")
  mkfifo "$fifo/m.in" "$fifo/m.out"
  timeout --foreground -k 5 "$timeout" "$KT_QEMU" "${machine[@]}" -accel tcg -smp "${KT_SMP:-1}" -m 1024 \
    -nographic -no-reboot -nic none -monitor none -serial "file:$results/console.log" \
    -chardev "pipe,id=kt_mon,path=$fifo/m" -mon chardev=kt_mon,mode=readline \
    -kernel "$KERNEL_IMAGE" -initrd "$initrd" \
    -append "console=$KT_CONSOLE panic=-1 quiet loglevel=4 ${KERNEL_APPEND:-} kt.results=$results" \
    -virtfs "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
    "$@" </dev/null >"$results/qemu.log" 2>&1 &
  local qemu=$!
  cat "$fifo/m.out" >"$results/monitor.log" &
  local reader=$!
  kt_monitor_relay "$results" "$fifo/m" "$qemu" &
  local relay=$!
  local status=0
  wait "$qemu" || status=$?
  wait "$relay" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
  rm -rf "$fifo"
  [ $status -eq 124 ] && { kt_log "$arch boot outlasted ${timeout} s"; return 124; }
  [ -f "$results/guest.status" ] || { kt_log "$arch guest ended without a status (qemu $status)"; return 1; }
  return "$(cat "$results/guest.status")"
}
