#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# A quick no-op when everything is there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ccache
  qt6-base-dev libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev
  libx264-dev libxvidcore-dev libjpeg-dev libgpod-dev libass-dev
  fonts-dejavu-core
  libgtest-dev
  ffmpeg dvdauthor genisoimage
  libdvdread-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  atomicparsley
  xvfb xauth x11-utils dbus
  dpkg-dev desktop-file-utils shared-mime-info
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
