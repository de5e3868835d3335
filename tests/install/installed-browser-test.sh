#!/usr/bin/env bash
# The Debian package as a new Chromium user meets it. Makes the package from the build,
# installs it on this machine with dpkg, and starts the system's plain `chromium` (its start
# script, which loads every folder of /usr/share/chromium/extensions) as a user made for the
# test, headless and with a fresh profile but nothing else: the extension must be there and
# its badge must show the program's state, first not running, then running (the installed
# command started as that user), then stopped again. Removes the package, the user and what
# the package brought afterwards, leaving the machine as it was. Needs root; exits 77
# (skipped) otherwise, and when a tidewatch package is installed already.
# Usage: installed-browser-test.sh <build folder> <source folder>
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
extension=/usr/share/chromium/extensions/tidewatch
host_manifest=/etc/chromium/native-messaging-hosts/tidewatch_relay.json
group=tidewatch

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root (installs the package on this machine, makes a user)"
  exit 77
fi
was=$(dpkg-query -W -f='${db:Status-Status}' tidewatch 2>/dev/null || true)
if [ -n "$was" ] && [ "$was" != not-installed ]; then
  echo "SKIP: a tidewatch package is on this machine already; this test installs and removes its own"
  exit 77
fi
for tool in cpack dpkg useradd runuser chromium python3 unshare; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

fail() { echo "FAIL: $*"; exit 1; }
pass() { echo "ok: $*"; }

for path in "$extension" "$host_manifest" /usr/lib/tidewatch; do
  [ ! -e "$path" ] || fail "$path is there without the package (a plain install?); remove it first"
done

tmp=$(mktemp -d /tmp/tw-installed-browser.XXXXXX)
chmod 0755 "$tmp"
# The group as it was, members and all: the package's purge removes a group it finds.
group_line=$(getent group "$group" || true)
user=twb-$$
made_user=0
installed=0
driver=

cleanup() {
  set +e
  [ -z "$driver" ] || { kill "$driver" 2>/dev/null; wait "$driver" 2>/dev/null; }
  if [ "$made_user" = 1 ]; then
    # The browser's helpers and the host end with the browser; wait for them, then the user goes.
    for _ in $(seq 100); do pgrep -u "$user" >/dev/null || break; sleep 0.1; done
    userdel "$user" || { echo "FAIL: could not remove the test user $user"; left=1; }
  fi
  if [ "$installed" = 1 ]; then
    dpkg --purge tidewatch >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log"; echo "FAIL: dpkg --purge tidewatch"; left=1; }
    for path in "$extension" "$host_manifest" /usr/lib/tidewatch /etc/opt/chrome/native-messaging-hosts/tidewatch_relay.json; do
      [ ! -e "$path" ] && [ ! -L "$path" ] || { echo "FAIL: the purge left $path"; left=1; }
    done
  fi
  if [ -n "$group_line" ] && ! getent group "$group" >/dev/null; then
    IFS=: read -r _ _ gid members <<<"$group_line"
    groupadd -g "$gid" "$group" && gpasswd -M "$members" "$group" >/dev/null ||
      { echo "FAIL: could not restore the group $group"; left=1; }
  elif [ -z "$group_line" ] && getent group "$group" >/dev/null; then
    echo "FAIL: the group $group stays after the purge"; left=1
  fi
  rm -rf "$tmp"
  [ -z "${left:-}" ] || exit 1
}
trap cleanup EXIT

# --- the package, installed as a user of it installs it
started=$SECONDS
(cd "$build" && cpack -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack"; }
deb=$(ls "$tmp"/package/tidewatch_*.deb)
pass "package made in $((SECONDS - started)) s: ${deb##*/}"
started=$SECONDS
installed=1
dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i (are the dependencies installed? scripts/install-deps.sh)"; }
[ -f "$extension/manifest.json" ] || fail "no extension at $extension"
[ -f "$host_manifest" ] || fail "no host manifest at $host_manifest"
pass "package installed in $((SECONDS - started)) s"

# --- a new user, who has never started either program
home=$tmp/home
useradd -M -d "$home" -s /bin/sh "$user"
made_user=1
mkdir -p "$home" "$tmp/run" "$tmp/logs"
chown "$user:" "$home" "$tmp/run" "$tmp/logs"
chmod 0700 "$home" "$tmp/run"

as() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
    XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen "$@"
}

# Headless, a fresh profile (the DevTools pipe wants one named), and Chromium's own sandbox
# only where the machine lets users make namespaces (containers often do not).
flags=(--headless=new --user-data-dir="$home/.config/chromium-fresh")
as unshare --user true 2>/dev/null || flags+=(--no-sandbox)

# The driver from a folder the user can read (the source may sit in root's home).
cp "$source/tests/install/extension-badge.py" "$tmp/"
as python3 "$tmp/extension-badge.py" "$extension/manifest.json" /usr/bin/tidewatch "$tmp/logs" \
  "${flags[@]}" &
driver=$!
if wait "$driver"; then status=0; else status=$?; fi
driver=
if [ "$status" != 0 ]; then
  echo "--- chromium"; tail -n 30 "$tmp/logs/chromium.log"
  echo "--- program"; tail -n 30 "$tmp/logs/program.log"
  fail "the extension of the installed package in plain chromium (status $status)"
fi
pass "plain chromium loads the package's extension by itself; its badge follows the program"
echo "PASS"
