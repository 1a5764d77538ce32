#!/usr/bin/env bash
# Installs the Debian packages Kivo needs to build, run and test. Quick when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev qt6-webengine-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  libjpeg62-turbo-dev libturbojpeg0-dev libyuv-dev
  libcurl4-openssl-dev libudev-dev umockdev libumockdev-dev
  libburn-dev libisofs-dev xorriso
  xvfb xauth libxcb1-dev python3-aiosmtpd openssl
  openbox trayer
  dosfstools fusefat
  clang
  dosfstools fusefat exfatprogs exfat-fuse
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
