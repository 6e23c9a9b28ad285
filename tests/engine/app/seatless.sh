#!/usr/bin/env bash
# The shell on a Wayland compositor without a seat (Weston's headless
# backend: no input device, so no wl_seat): the page runs and closes, and no
# GTK, GDK or GLib warning reaches the shell's output.
#   seatless.sh SHELL-COMMAND...
set -u
command -v weston >/dev/null || { echo "skipped: weston is not installed"; exit 77; }
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=wayland-cabinet-test
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 300); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
  echo "CABINET-TEST FAIL weston did not start:"
  cat "$runtime/weston.log"
  exit 1
fi
info=$(command -v wayland-info || command -v weston-info)
if [ -n "$info" ] && WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime timeout 10 "$info" 2>/dev/null |
     grep -q "'wl_seat'"; then
  echo "CABINET-TEST FAIL the compositor offers a seat: the test would show nothing"
fi
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland "$@" \
  >"$runtime/out" 2>&1
status=$?
cat "$runtime/out"
warnings=$(grep -E '(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO)-(CRITICAL|WARNING)' "$runtime/out")
if [ -n "$warnings" ]; then
  echo "CABINET-TEST FAIL the shell printed GTK warnings on a seatless compositor:"
  echo "$warnings" | sed 's/^/  /'
else
  echo "CABINET-TEST PASS no GTK warning on a seatless compositor"
fi
exit "$status"
