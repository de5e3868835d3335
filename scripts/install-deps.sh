#!/usr/bin/env bash
# Installs the Debian packages Tidewatch builds, runs and tests with; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-websockets-dev libgl-dev libpcap-dev
  googletest libgtest-dev
  clang libclang-rt-14-dev
  ffmpeg libavcodec-extra rtmpdump aria2
  nginx libnginx-mod-rtmp
  curl python3 libcap2-bin
  xvfb xauth x11-apps imagemagick xdotool
  lintian desktop-file-utils appstream
  nodejs chromium firefox-esr openssl libnss3-tools
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(httpry dsniff tshark hyperfine time aria2)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser tests load the add-on into Firefox with web-ext from the npm registry, and
# install the web players they serve with npm.
need_web_ext=0
command -v web-ext >/dev/null 2>&1 || need_web_ext=1
need_npm=0
command -v npm >/dev/null 2>&1 || need_npm=1
[ ${#missing[@]} -eq 0 ] && [ $need_web_ext -eq 0 ] && [ $need_npm -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  [ $need_web_ext -eq 1 ] && echo "Missing: web-ext (npm install -g web-ext@8)" >&2
  [ $need_npm -eq 1 ] && echo "Missing: npm" >&2
  echo "Run as root, or install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A Node.js that bundles npm conflicts with Debian's npm package: take that only when npm is absent.
if [ $need_npm -eq 1 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends npm
fi
if [ $need_web_ext -eq 1 ]; then
  npm install -g --no-fund --no-audit web-ext@8
fi
