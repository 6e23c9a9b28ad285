#!/usr/bin/env bash
# Runs the shell and watches, from its start until a moment after its page
# prints WEB PROCESSES COUNT, every WebKitWebProcess below it (the sandbox
# stands between them), then clicks its window to let the page end. The game
# must have started exactly one: a page served isolated starts in one and
# moves to a second.
#   one-web-process.sh SHELL-COMMAND...
set -u
. "$(dirname "$0")/shell-driver.sh"

seen=$(mktemp)
start_shell "$@"
(
  while kill -0 "$pid" 2>/dev/null; do
    web_processes >>"$seen"
    sleep 0.05
  done
) &
watcher=$!
if wait_line "WEB PROCESSES COUNT" 30; then
  # A second process would come with the page's commit, well before this.
  sleep 2
  started=$(sort -u "$seen" | wc -l)
  if [ "$started" = 1 ]; then
    echo "CABINET-TEST PASS one web process started"
  else
    echo "CABINET-TEST FAIL one web process started: $started were ($(sort -u "$seen" | tr '\n' ' '))"
  fi
  click_to_end
else
  echo "CABINET-TEST FAIL the page did not start"
  kill "$pid" 2>/dev/null
fi
end_shell
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
rm -f "$seen"
exit "$status"
