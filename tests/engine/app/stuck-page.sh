#!/usr/bin/env bash
# Closes the window (Alt+F4 through the window manager) of a page stuck in a
# loop: the shell ends with status 0.
#   stuck-page.sh SHELL-COMMAND...
set -u
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
if wait_line "STUCK-PAGE LOOPING" 30; then
  sleep 1
  xdotool windowactivate --sync "$(shell_window)" key alt+F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "CABINET-TEST FAIL the window of a stuck page did not close"
    kill "$pid"
  else
    echo "CABINET-TEST PASS the window of a stuck page closes"
  fi
fi
echo "CABINET-TEST DONE"
end_shell
exit "$status"
