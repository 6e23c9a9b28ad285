#!/usr/bin/env bash
# Runs the shell as a player starts it, full screen (the --windowed the test
# runner passes is left out), and presses F11 when the page asks.
#   window-restore.sh SHELL-COMMAND...
set -u
command=()
for arg in "$@"; do [ "$arg" = --windowed ] || command+=("$arg"); done
. "$(dirname "$0")/shell-driver.sh"
start_shell "${command[@]}"
pressed=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$(grep -c "^WINDOW F11" "$out")" -gt "$pressed" ]; then
    pressed=$((pressed + 1))
    wid=$(shell_window)
    xdotool windowactivate --sync "$wid" key F11
  fi
  sleep 0.1
done
end_shell
exit "$status"
