#!/usr/bin/env bash
# Pictures of the extension's badge in Chromium's toolbar (under Xvfb) for the three
# states: the program reachable ("on"), not running ("off"), the host not registered ("!").
#   tests/browser/badge-shots.sh [build folder] [output png]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-docs/browser-badges.png}
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for the program's message window: accepts connections and reads frames.
listener='import socket,sys,os
s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8); s.settimeout(30)
while True:
    try: c,_=s.accept()
    except socket.timeout: break
    c.settimeout(1)
    try:
        while c.recv(65536): pass
    except Exception: pass'

shot() { # state picture
  local state=$1 base="$work/$1" listen_pid="" browser_pid xvfb_pid
  mkdir -p "$base/home" "$base/config/chromium/Default" "$base/rt"; chmod 700 "$base/rt"
  echo '{"extensions":{"pinned_extensions":["mppmhoaijdhlipgcnobondpjfanafknb"]}}' > "$base/config/chromium/Default/Preferences"
  [ "$state" = nohost ] || HOME=$base/home XDG_CONFIG_HOME=$base/config "$build/bin/tidewatch-browser-host" --register >/dev/null
  if [ "$state" = on ]; then
    python3 -c "$listener" "$base/rt/PSnifferVC_SnifferVC_frmMessage" & listen_pid=$!
    sleep 1
  fi
  Xvfb :77 -screen 0 900x300x24 >/dev/null 2>&1 & xvfb_pid=$!
  sleep 1
  DISPLAY=:77 HOME=$base/home XDG_CONFIG_HOME=$base/config XDG_RUNTIME_DIR=$base/rt setsid chromium --no-sandbox \
    --disable-gpu --no-first-run --user-data-dir="$base/config/chromium" --load-extension="$src/browser/extension" \
    --window-size=900,300 --window-position=0,0 about:blank >"$base/log" 2>&1 & browser_pid=$!
  sleep 12
  DISPLAY=:77 import -window root "$base/screen.png"
  kill -TERM -"$browser_pid" 2>/dev/null || true; sleep 1; kill -KILL -"$browser_pid" 2>/dev/null || true
  kill "$xvfb_pid"; [ -z "$listen_pid" ] || kill "$listen_pid"
  convert -size 260x56 xc:white -font DejaVu-Sans -pointsize 16 -fill black -gravity west -annotate +10+0 "$2" "$base/label.png"
  convert "$base/screen.png" -crop 200x56+540+35 +repage "$base/crop.png"
  convert "$base/label.png" "$base/crop.png" +append "$work/row-$state.png"
}
shot on "Tidewatch reachable: on"
shot off "Tidewatch not running: off"
shot nohost "Host not registered: !"
convert "$work/row-on.png" "$work/row-off.png" "$work/row-nohost.png" -append "$out"
echo "$out"
