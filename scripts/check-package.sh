#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it: its layout (dpkg-deb
# --contents), its dependencies, lintian with no error, and, as root, its maintainer scripts
# on an unpacked tree: the capture helper gets the group tidewatch, mode 0750 and its
# capabilities, and removal undoes what the scripts did. Keeps the package in <out folder>
# when one is given.
# Usage: scripts/check-package.sh [<build folder>] [<out folder>]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d /tmp/tw-package.XXXXXX)
group=tidewatch
group_was_there=0
getent group "$group" >/dev/null && group_was_there=1
cleanup() {
  set +e
  if [ "$group_was_there" = 0 ] && getent group "$group" >/dev/null; then groupdel "$group"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
pass() { echo "ok: $*"; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/*.deb)
[ -n "${2:-}" ] && mkdir -p "$2" && cp "$deb" "$2/"

dpkg-deb --contents "$deb" | awk '{ print $1, $6, $7, $8 }' >"$work/contents"
cat "$work/contents"
while read -r mode path; do
  grep -q "^$mode $path\( \|$\)" "$work/contents" || fail "the package lacks $mode $path"
done <<'LIST'
-rwxr-xr-x ./usr/lib/tidewatch/tidewatch
-rw-r--r-- ./usr/lib/tidewatch/Core.dll
-rwxr-xr-x ./usr/lib/tidewatch/avformat.dll
-rwxr-xr-x ./usr/lib/tidewatch/rtmp.dll
-rwxr-xr-x ./usr/lib/tidewatch/tidewatch-capture
-rw-r--r-- ./usr/lib/tidewatch/setting.ini
-rw-r--r-- ./usr/lib/tidewatch/skin/bg_quillfen.bmp
lrwxrwxrwx ./usr/bin/tidewatch -> ../lib/tidewatch/tidewatch
lrwxrwxrwx ./usr/share/chromium/extensions/tidewatch -> ../../tidewatch/extension
-rw-r--r-- ./usr/share/applications/org.tidewatch.Tidewatch.desktop
-rw-r--r-- ./usr/share/metainfo/org.tidewatch.Tidewatch.metainfo.xml
-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/org.tidewatch.Tidewatch.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/org.tidewatch.Tidewatch.png
-rw-r--r-- ./usr/share/doc/tidewatch/copyright
-rw-r--r-- ./usr/share/doc/tidewatch/changelog.gz
LIST
if grep -q "^\S* \./etc/opt" "$work/contents"; then fail "the package carries files under /etc/opt"; fi
pass "layout"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for need in libqt6widgets6 libqt6network6 libqt6dbus6 libpcap0.8 libc6 ffmpeg rtmpdump adduser libcap2-bin; do
  [[ "$depends" == *"$need"* ]] || fail "Depends lacks $need"
done
pass "dependencies"

lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"
pass "lintian: no error"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the maintainer scripts need root"
  exit 0
fi
tree=$work/root
dpkg-deb -R "$deb" "$tree"
helper=$tree/usr/lib/tidewatch/tidewatch-capture
# Chromium's manifest as a package with the browser host carries it: the browsers that look
# under /etc/opt get links.
chromium=/etc/chromium/native-messaging-hosts/tidewatch_relay.json
opt_browsers="chrome brave vivaldi edge"
if [ ! -e "$tree$chromium" ]; then
  mkdir -p "$tree${chromium%/*}"
  echo '{"name": "tidewatch_relay"}' >"$tree$chromium"
fi
DPKG_ROOT=$tree "$tree/DEBIAN/postinst" configure | tee "$work/postinst.log"
for browser in $opt_browsers; do
  [ "$(readlink "$tree/etc/opt/$browser/native-messaging-hosts/tidewatch_relay.json")" = "$chromium" ] ||
    fail "postinst did not link the manifest for $browser"
done
getent group "$group" >/dev/null || fail "postinst made no group $group"
[ "$(stat -c %U:%G:%a "$helper")" = "root:$group:750" ] || fail "helper is $(stat -c %U:%G:%a "$helper")"
getcap "$helper" | grep -q "cap_net_admin,cap_net_raw=eip" || fail "helper lacks its capabilities"
grep -q "sudo adduser USER $group" "$work/postinst.log" || fail "postinst does not say how to add a user"
pass "postinst: group $group, mode 0750, capabilities"

DPKG_ROOT=$tree "$tree/DEBIAN/postrm" remove
getent group "$group" >/dev/null || fail "remove took the group away already (purge does)"
for browser in $opt_browsers; do
  [ ! -e "$tree/etc/opt/$browser" ] || fail "postrm remove left $tree/etc/opt/$browser"
done
pass "postrm remove takes the links under /etc/opt away"
if [ "$group_was_there" = 0 ]; then
  DPKG_ROOT=$tree "$tree/DEBIAN/postrm" purge
  if getent group "$group" >/dev/null; then fail "purge left the group $group"; fi
  pass "postrm purge removes the group"
fi
echo "PASS"
