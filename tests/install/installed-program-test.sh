#!/usr/bin/env bash
# The installed program as its users meet it. Installs the build under a temporary DESTDIR
# with prefix /usr, sets it up with the package's own postinst (group tidewatch, helper mode
# 0750 and capabilities), then, with the program folder read-only, starts it under Xvfb as
# two unprivileged users made for the test: each gets "setting.ini" from the shipped one in
# their own config folder, Apply in the options writes there, and only the group's member
# can capture on the loopback interface. The update check puts "version.ini" beside the
# user's settings. Needs root; exits 77 (skipped) otherwise.
# Usage: installed-program-test.sh <build folder> <source folder> <program version>
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
shot=$build/tests/install/installed-main-window.png

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root (users, groups, capabilities)"
  exit 77
fi
for tool in Xvfb xdotool runuser useradd getcap python3 curl import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

fail() { echo "FAIL: $*"; exit 1; }
pass() { echo "ok: $*"; }

tmp=$(mktemp -d /tmp/tw-installed.XXXXXX)
chmod 0755 "$tmp"
root=$tmp/root
program=$root/usr/lib/tidewatch
caption="Marrowfield Quillfen Downloader"
group=tidewatch
group_was_there=0
getent group "$group" >/dev/null && group_was_there=1
users=()
pids=()

cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  for u in "${users[@]}"; do userdel "$u" || { echo "FAIL: could not remove the test user $u"; left=1; }; done
  # The package's removal takes the group away again when the test brought it.
  if [ "$group_was_there" = 0 ] && getent group "$group" >/dev/null; then
    DPKG_ROOT=$root "$build/packaging/debian/postrm" purge >/dev/null
    getent group "$group" >/dev/null && echo "FAIL: postrm purge left the group $group" && left=1
  fi
  chmod -R u+w "$tmp" 2>/dev/null
  rm -rf "$tmp"
  [ -z "${left:-}" ] || exit 1
}
trap cleanup EXIT

# --- install and set up as the package does
DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
DPKG_ROOT=$root "$build/packaging/debian/postinst" configure >"$tmp/postinst.log" 2>&1 || { cat "$tmp/postinst.log"; fail "postinst"; }
grep -q "adduser USER $group" "$tmp/postinst.log" || fail "postinst does not say how to add a user to the group"
for f in tidewatch Core.dll avformat.dll rtmp.dll tidewatch-capture setting.ini skin/bg_quillfen.bmp skin/tidewatch.png; do
  [ -e "$program/$f" ] || fail "program folder lacks $f"
done
[ "$(readlink "$root/usr/bin/tidewatch")" = ../lib/tidewatch/tidewatch ] || fail "bin/tidewatch is not a link into the program folder"
cmp -s "$program/setting.ini" "$source/src/settings/setting.ini" || fail "the shipped setting.ini differs from the source's"
[ "$(stat -c %G:%a "$program/tidewatch-capture")" = "$group:750" ] || fail "helper is $(stat -c %G:%a "$program/tidewatch-capture")"
getcap "$program/tidewatch-capture" | grep -q "cap_net_admin,cap_net_raw=eip" || fail "helper lacks its capabilities"
pass "layout, helper group, mode and capabilities"

app=$root/usr/share/applications/org.tidewatch.Tidewatch.desktop
meta=$root/usr/share/metainfo/org.tidewatch.Tidewatch.metainfo.xml
for size in 16 22 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x$size/apps/org.tidewatch.Tidewatch.png
  [ "$(identify -format %wx%h "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "no ${size}px icon"
done
desktop-file-validate "$app" || fail "desktop-file-validate"
appstreamcli validate --no-net "$meta" || fail "appstreamcli validate"
pass "desktop entry, icons and metainfo"

# The program folder as installed systems have it: nobody writes there.
chmod 0555 "$program"

# --- two users, one in the capture group
make_user() {
  local name=$1 home=$tmp/home-$1
  useradd -M -d "$home" -s /bin/sh "$name"
  users+=("$name")
  mkdir -p "$home" "$tmp/run-$name"
  chown "$name:" "$home" "$tmp/run-$name"
  chmod 0700 "$home" "$tmp/run-$name"
}
member=twi-a$$
outsider=twi-b$$
make_user "$member"
make_user "$outsider"
usermod -a -G "$group" "$member"

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -ac >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$tmp/display")

# as <user> [VAR=value...] <command...>: a clean login-like environment of that user.
# as_bg runs it in the background with runuser's own pid in `pids` (and `last`), so that
# stopping that pid stops the command too (runuser passes the signal on).
as() {
  local name=$1; shift
  runuser -u "$name" -- env -i HOME="$tmp/home-$name" USER="$name" LOGNAME="$name" PATH=/usr/bin:/bin \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$tmp/run-$name" QT_QPA_PLATFORM=xcb "$@"
}
as_bg() {
  local out=$1 name=$2; shift 2
  runuser -u "$name" -- env -i HOME="$tmp/home-$name" USER="$name" LOGNAME="$name" PATH=/usr/bin:/bin \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$tmp/run-$name" QT_QPA_PLATFORM=xcb "$@" >"$out" 2>&1 &
  last=$!
  pids+=("$last")
}

# Starts the installed command as a user and waits for the main window; sets `window` and `started`.
start_program() {
  local name=$1; shift
  as_bg "$tmp/program-$name.log" "$name" "$@" "$root/usr/bin/tidewatch"
  started=$last
  window=
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "^$caption" 2>/dev/null | head -n1) && [ -n "$window" ] && break
    kill -0 "$started" 2>/dev/null || { cat "$tmp/program-$name.log"; fail "the program of $name ended"; }
    sleep 0.2
  done
  [ -n "$window" ] || { cat "$tmp/program-$name.log"; fail "no main window for $name"; }
}

stop_program() {
  kill "$started"
  wait "$started" 2>/dev/null || true
  for _ in $(seq 50); do xdotool search --onlyvisible --name "^$caption" >/dev/null 2>&1 || return 0; sleep 0.1; done
  fail "the main window stays after its program was stopped"
}

# Opens the options window with the main window's button; sets `options`.
open_options() {
  options=
  for _ in $(seq 5); do
    # A click that came before the window took input is clicked again.
    xdotool mousemove --window "$window" 279 55 click 1
    for _ in $(seq 10); do
      options=$(xdotool search --onlyvisible --name "^Options$" 2>/dev/null | head -n1) && [ -n "$options" ] && break 2
      sleep 0.2
    done
  done
  [ -n "$options" ] || fail "the options window did not open"
  sleep 0.5
}

# The shipped file with the day counter's lines left out (the first start fills them in).
without_day() { grep -v '^RunDay=' "$1"; }

# --- the member: first start, then Apply in the options
start_program "$member"
settings=$tmp/home-$member/.config/tidewatch/setting.ini
for _ in $(seq 50); do [ -s "$settings" ] && break; sleep 0.1; done
[ -f "$settings" ] || fail "no settings in $member's config folder"
diff <(without_day "$program/setting.ini") <(without_day "$settings") || fail "first settings differ from the shipped defaults"
grep -q "^RunDay=$(date +%m-%d-%Y)" "$settings" || fail "the day counter did not write to the user's settings"
[ "$(stat -c %U "$settings")" = "$member" ] || fail "the settings file is not the user's"
sleep 1
import -display "$DISPLAY" -window root "$shot"
pass "main window of $member, settings from the shipped file (screenshot: $shot)"

# The options button of the main window, then "Minimise to system tray" and Apply (places
# in each window's own coordinates, as the windows are laid out under Xvfb).
open_options
grep -q "^Minimise to system tray=0" "$settings" || fail "unexpected shipped value"
xdotool mousemove --window "$options" 29 104 click 1
sleep 0.3
xdotool mousemove --window "$options" 376 408 click 1
for _ in $(seq 50); do grep -q "^Minimise to system tray=1" "$settings" && break; sleep 0.1; done
grep -q "^Minimise to system tray=1" "$settings" || fail "Apply did not write to $settings"
[ ! -e "$program/version.ini" ] && cmp -s "$program/setting.ini" "$source/src/settings/setting.ini" || fail "the program folder changed"
stop_program
pass "Apply writes the user's settings"

# An update server on the loopback interface that publishes the program's own version.
mkdir -p "$tmp/www/tdwdata"
printf '[Update]\nversion=%s\n' "$version" >"$tmp/www/tdwdata/version.ini"
python3 -c 'import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$tmp/www" >"$tmp/update-server.log" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/update-server.log" ] && break; sleep 0.1; done

# --- the outsider, with a config home of their own choosing
start_program "$outsider" XDG_CONFIG_HOME="$tmp/home-$outsider/elsewhere" \
  TIDEWATCH_UPDATE_URL="http://127.0.0.1:$(head -n1 "$tmp/update-server.log")"
other=$tmp/home-$outsider/elsewhere/tidewatch/setting.ini
for _ in $(seq 50); do [ -s "$other" ] && break; sleep 0.1; done
diff <(without_day "$program/setting.ini") <(without_day "$other") || fail "$outsider's settings are not the shipped defaults"
grep -q "^Minimise to system tray=1" "$settings" || fail "$member's settings changed"
[ ! -e "$tmp/home-$outsider/.config/tidewatch" ] || fail "XDG_CONFIG_HOME was not followed"
pass "a second user's settings are their own"

# "Check for update" in the options: the fetched update file stays beside the settings.
open_options
xdotool mousemove --window "$options" 73 167 click 1
for _ in $(seq 100); do [ -s "${other%/*}/version.ini" ] && break; sleep 0.1; done
cmp -s "$tmp/www/tdwdata/version.ini" "${other%/*}/version.ini" || fail "no version.ini beside $outsider's settings"
[ ! -e "$program/version.ini" ] || fail "version.ini in the program folder"
stop_program
pass "the update check keeps version.ini beside the user's settings"

# --- capture rights: the outsider cannot run the helper at all
if as "$outsider" "$program/tidewatch-capture" -i lo >"$tmp/outsider.log" 2>&1; then status=0; else status=$?; fi
[ "$status" = 126 ] && grep -q "Permission denied" "$tmp/outsider.log" || { cat "$tmp/outsider.log"; fail "outsider: status $status"; }
pass "a user outside the group cannot capture (status 126, Permission denied)"

# The member's helper sends the member's own loopback request to the member's own window,
# and nothing of root's request made just before it (texts come in capture order).
cat >"$tmp/window.py" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(1); s.settimeout(20)
print("listening", flush=True)
c, _ = s.accept(); c.settimeout(20); got = b""
while b"GET /quillfen/clip.flv" not in got:
    b = c.recv(65536)
    if not b: break
    got += b
print("request seen" if b"GET /quillfen/clip.flv" in got else "nothing", flush=True)
if b"/quillfen/root.flv" in got: print("root's request seen", flush=True)
PY
as_bg "$tmp/window.log" "$member" python3 "$tmp/window.py" "$tmp/run-$member/window"
listener=$last
for _ in $(seq 50); do grep -q listening "$tmp/window.log" && break; sleep 0.1; done
as_bg "$tmp/helper.log" "$member" "$program/tidewatch-capture" -i lo --to "$tmp/run-$member/window" --status-fd 1
for _ in $(seq 100); do grep -q . "$tmp/helper.log" && break; sleep 0.1; done
grep -q '^ready' "$tmp/helper.log" || { cat "$tmp/helper.log"; fail "the member's helper did not start"; }
# The server holds each connection a moment: the helper finds the client's socket open.
python3 -c 'import socket,time
s=socket.socket(); s.bind(("127.0.0.1",0)); s.listen(); print(s.getsockname()[1], flush=True)
for _ in range(2):
    c,_=s.accept(); c.recv(4096); time.sleep(1); c.close()' >"$tmp/server.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$tmp/server.log" ] && break; sleep 0.1; done
port=$(cat "$tmp/server.log")
curl -s -m 5 "http://127.0.0.1:$port/quillfen/root.flv" >/dev/null || true
as "$member" curl -s -m 5 "http://127.0.0.1:$port/quillfen/clip.flv" >/dev/null || true
wait "$listener" || true
grep -q "request seen" "$tmp/window.log" || { cat "$tmp/window.log"; fail "the member's window got no request text"; }
! grep -q "root's request seen" "$tmp/window.log" || fail "root's request reached the member's window"
pass "a member of the group captures their own loopback traffic, not root's"
echo "PASS"
