#!/usr/bin/env bash
# Installs the Debian packages Tidewatch builds, runs and tests with; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libpcap-dev
  googletest libgtest-dev
  clang libclang-rt-14-dev
  ffmpeg libavcodec-extra rtmpdump
  nginx libnginx-mod-rtmp
  curl python3 libcap2-bin
  xvfb xauth x11-apps imagemagick xdotool
  lintian desktop-file-utils appstream
  nodejs chromium firefox-esr openssl
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(httpry dsniff tshark hyperfine time)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root, or install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
