#!/usr/bin/env bash
# Runs the shell and, once its page prints WEB PROCESSES COUNT, counts the
# WebKitWebProcess processes below it (the sandbox stands between them), then
# clicks its window to let the page end. The game's page must be left with one:
# the one it runs in.
#   web-processes.sh SHELL-COMMAND...
set -u
. "$(dirname "$0")/shell-driver.sh"

start_shell "$@"
if wait_line "WEB PROCESSES COUNT" 30; then
  # The spent process ends a moment after the page commits.
  deadline=$((SECONDS + 15))
  while count=$(web_processes | wc -l); [ "$count" != 1 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
  done
  if [ "$count" = 1 ]; then
    echo "CABINET-TEST PASS one web process once the game runs"
  else
    echo "CABINET-TEST FAIL one web process once the game runs: $count live"
  fi
  click_to_end
else
  echo "CABINET-TEST FAIL the page did not start"
  kill "$pid" 2>/dev/null
fi
end_shell
exit "$status"
