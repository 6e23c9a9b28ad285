#!/usr/bin/env bash
# Runs the shell as a player starts it, full screen (the --windowed the test
# runner passes is left out), and presses F11 when the page asks, once the
# window manager has the window in the state the press should leave: the page
# sees the screen's size before the window is full screen.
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
    wid=$(wait_window 30)
    # Odd presses leave full screen, even ones enter it.
    for _ in $(seq 100); do
      if [ $((pressed % 2)) = 1 ]; then fullscreen "$wid" && break; else fullscreen "$wid" || break; fi
      sleep 0.1
    done
    # A press the server could not deliver (the window between states) is sent again.
    for _ in $(seq 20); do
      xdotool windowactivate --sync "$wid" key F11 && break
      sleep 0.2
      wid=$(wait_window 30)
    done
  fi
  sleep 0.1
done
end_shell
exit "$status"
