#!/usr/bin/env bash
# Plays the bundled game a few seconds (Return starts it and its sound) with
# no session bus, then closes it: neither its standard output nor its
# standard error carries a line of the engine's media plugins, sound card
# probes or D-Bus.
#   quiet.sh SHELL-COMMAND...
set -u
unset DBUS_SESSION_BUS_ADDRESS
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
fail() { echo "CABINET-TEST FAIL $*"; }
if wid=$(wait_window 60); then
  sleep 2
  xdotool windowactivate --sync "$wid" key Return
  sleep 3
  xdotool key Left Right space
  sleep 2
  xdotool windowactivate --sync "$wid" key alt+F4
else
  fail "the game's window did not show"
fi
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "the shell is still running"; kill "$pid"; }
noise=$(grep -i -E 'gstreamer|gst-plugins|webvtt|d-bus|dbus|ALSA lib|AL lib|WARNING \*\*' "$out")
if [ -n "$noise" ]; then
  fail "the engine's noise reached the shell's output:"
  echo "$noise" | sed 's/^/  /'
else
  echo "CABINET-TEST PASS no engine noise on the shell's output"
fi
echo "CABINET-TEST DONE"
end_shell
exit "$status"
