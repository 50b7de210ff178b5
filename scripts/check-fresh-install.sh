#!/usr/bin/env bash
# Installs the Debian package on a fresh, minimal Debian 12 system (a
# throwaway chroot made with debootstrap) and converts a file with it.
# Needs root and the Debian package archive; not part of the tests.
#   scripts/check-fresh-install.sh build/pelicast_0.1.0_amd64.deb [MIRROR]
set -euo pipefail

deb="$(realpath "$1")"
mirror="${2:-$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)}"
[ -n "$mirror" ] || { echo "give the Debian mirror as the second argument" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed to make the input file" >&2; exit 2; }

root="$(mktemp -d /tmp/fresh-debian-XXXXXX)"
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc" || true; fi
  # Never follow a mount out of the throwaway system.
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== a minimal Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { cat "$root.log"; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/root/"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 \
  -f lavfi -i sine=duration=2 -shortest "$root/root/in.mkv"

echo "== apt install ./$(basename "$deb")"
chroot "$root" /bin/bash -c "export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq ./root/$(basename "$deb") >/dev/null"

echo "== converting with the installed programs"
chroot "$root" /bin/bash -ec '
  cd /root
  dpkg -s pelicast | grep -E "^(Version|Depends)"
  gannetcast-cli --version
  gannetcast-cli -q -o /root/psp in.mkv
  pelicast-cli -q -o /root/ipod in.mkv
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/root gannetcast --self-check 2>/dev/null
  ls /usr/share/applications/pelicast.desktop /usr/share/man/man1/gannetcast-cli.1'
ffmpeg -v error -i "$root/root/psp/100MNV01/in.mp4" -f null - && echo "the PSP file decodes"
ffmpeg -v error -i "$root/root/ipod/in.mp4" -f null - && echo "the iPod file decodes"
