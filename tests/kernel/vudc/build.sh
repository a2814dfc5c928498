#!/usr/bin/env bash
# Builds usbip-vudc with the rig's patches (*.patch, in name order) for one
# kernel, once: the source comes from Debian's linux-source package of the
# kernel's version (only drivers/usb/usbip/ of it), the build runs against the
# kernel's headers (HEADERS_DIR, by default the installed package's). Prints
# the module's path. The source, the same for every architecture, is kept
# beside CACHE_DIR.
# Usage: build.sh KERNEL_RELEASE PACKAGE_VERSION CACHE_DIR [HEADERS_DIR ARCH CROSS_COMPILE]
set -euo pipefail
release=$1 version=$2 cache=$(realpath -m "$3")
headers=${4:-/usr/src/linux-headers-$release} arch=${5:-} cross=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
patches=("$here"/*.patch)  # applied in name order
key=$(cat "${patches[@]}" "$here/Kbuild" | sha1sum | cut -c1-12)
out=$cache/usbip-vudc-$release-$key
if [ -f "$out/usbip-vudc.ko" ]; then echo "$out/usbip-vudc.ko"; exit 0; fi

series=${version%.*}               # 6.1.195-1 -> 6.1
src=$(dirname "$cache")/usbip-source-$version
mkdir -p "$cache"
if [ ! -d "$src" ]; then
  deb=$cache/linux-source-${series}_${version}_all.deb
  # As root, apt cannot hand the download to its sandbox user in our folder.
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
  [ -f "$deb" ] || (cd "$cache" && apt-get download -q "${sandbox[@]}" "linux-source-$series=$version" >&2)
  rm -rf "$src.tmp" && mkdir -p "$src.tmp"
  dpkg-deb --fsys-tarfile "$deb" | tar -x --wildcards -O "*/linux-source-$series.tar.xz" |
    tar -xJ -C "$src.tmp" --strip-components=4 "linux-source-$series/drivers/usb/usbip"
  mv "$src.tmp" "$src" && rm -f "$deb"
fi
rm -rf "$out.tmp" && cp -r "$src" "$out.tmp"
for p in "${patches[@]}"; do patch -s -d "$out.tmp" -p4 <"$p"; done
cp "$here/Kbuild" "$out.tmp/Kbuild"
make_args=(-C "$headers" M="$out.tmp" modules)
[ -n "$arch" ] && make_args+=(ARCH="$arch" CROSS_COMPILE="$cross")
make -s "${make_args[@]}" >&2
rm -rf "$out" && mv "$out.tmp" "$out"
echo "$out/usbip-vudc.ko"
