#!/usr/bin/env bash
# The package and the archive packed here (Debian 12) on Debian 13: a trixie
# root made with debootstrap from this machine's own package registry, the
# .deb installed there with apt-get, then the game started through its
# launcher, and the archive's launcher too, each taking a screenshot. Root
# only (debootstrap, chroot); skips (77) saying why when the registry cannot
# be reached. WebKit's sandbox (bubblewrap) needs a real mount namespace in
# which the new root is a mount point: unshare -m, the root bound onto
# itself, /proc, /sys and /dev mounted inside. Everything lives in one folder
# under /var/tmp, removed at the end: nothing is cached.
#   trixie.sh CABINET-PACK GAME_DIR
set -u
pack=$1 game=$2
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "debootstrap and chroot need root (CI runs this as root)"
for tool in debootstrap unshare chroot curl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# The registry apt uses here: the first source for this machine's release.
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
  sed -n -E 's/^deb +(\[[^]]*\] +)?(https?:\/\/[^ ]+) +bookworm( |$).*/\2/p' | head -n1)
if [ -z "$mirror" ]; then
  mirror=$(awk '/^URIs:/ { uri = $2 } /^Suites:/ && / bookworm( |$)/ && uri { print uri; exit }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null)
fi
[ -n "$mirror" ] || skip "no Debian registry in /etc/apt/sources.list(.d)"
mirror=${mirror%/}
curl -sSf -m 20 -o /dev/null "$mirror/dists/trixie/InRelease" 2>/dev/null ||
  skip "the registry $mirror cannot be reached (no Debian 13 index there)"

verdict() { if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; fi; return "$1"; }
started=$(date +%s)
tmp=$(mktemp -d /var/tmp/cabinet-trixie.XXXXXX)
trap 'rm -rf --one-file-system "$tmp"' EXIT
root=$tmp/root

"$pack" "$game" "$tmp/out" >"$tmp/pack.log" 2>&1 || { cat "$tmp/pack.log"; exit 1; }
deb=$(ls "$tmp"/out/*.deb)
archive=$(ls "$tmp"/out/*-linux-x86_64.tar.gz)

timeout 600 debootstrap --variant=minbase trixie "$root" "$mirror" >"$tmp/debootstrap.log" 2>&1
verdict $? "debootstrap makes a Debian 13 root from $mirror" || { tail -n 20 "$tmp/debootstrap.log"; exit 1; }
grep -q '^VERSION_ID="13"' "$root/etc/os-release"
verdict $? "the root is Debian 13"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/root/"
mkdir "$root/root/games" && tar -xzf "$archive" -C "$root/root/games"

cat >"$root/root/steps.sh" <<'STEPS'
#!/bin/sh
# Inside the Debian 13 root.
failed=0
verdict() {
  if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; failed=1; fi
  return "$1"
}
export DEBIAN_FRONTEND=noninteractive HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games
apt-get update -qq >/root/apt.log 2>&1
apt-get install -y -qq --no-install-recommends /root/*.deb xvfb xauth dbus-daemon >>/root/apt.log 2>&1
verdict $? "apt-get installs the package on Debian 13" || tail -n 30 /root/apt.log
dpkg -s libwebkitgtk-6.0-4 | sed -n 's/^Version: /WebKitGTK on Debian 13: /p'
shot() {  # NAME COMMAND...
  name=$1; shift
  rm -f /root/shot.png
  timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$@" --port 0 \
    --screenshot /root/shot.png >/root/run.log 2>&1
  status=$?
  [ "$status" = 0 ] && [ "$(head -c 4 /root/shot.png 2>/dev/null | od -An -c | tr -d ' ')" = "211PNG" ]
  verdict $? "$name (exit status $status)" || tail -n 20 /root/run.log
}
launcher=$(dpkg -L "$(dpkg-deb -f /root/*.deb Package)" | grep '^/usr/games/.' | head -n1)
shot "the package's launcher starts the game on Debian 13" "$launcher"
shot "the archive's launcher starts the game on Debian 13" /root/games/*/star-catcher
exit "$failed"
STEPS
chmod 755 "$root/root/steps.sh"

timeout 600 unshare -m --propagation private sh -c '
  root=$1
  mount --bind "$root" "$root" &&
  mount -t proc proc "$root/proc" &&
  mount -t sysfs sysfs "$root/sys" &&
  mount --rbind /dev "$root/dev" &&
  mount -t tmpfs tmpfs "$root/tmp" &&
  mount -t tmpfs tmpfs "$root/run" &&
  exec chroot "$root" /root/steps.sh' sh "$root"
status=$?
echo "the Debian 13 check took $(($(date +%s) - started)) s"
exit "$status"
