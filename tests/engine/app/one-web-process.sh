#!/usr/bin/env bash
# Runs the shell and watches, from its start until a moment after its page
# prints WEB PROCESSES COUNT, every WebKitWebProcess below it (the sandbox
# stands between them), then clicks its window to let the page end. The game
# must have started exactly one: a page served isolated starts in one and
# moves to a second.
#   one-web-process.sh SHELL-COMMAND...
set -u
. "$(dirname "$0")/shell-driver.sh"

# The web processes descending from process $1 now, one pid a line.
web_processes() {
  ps -e -o pid=,ppid=,comm= | awk -v top="$1" '
    { parent[$1] = $2; if ($3 ~ /^WebKitWebProces/) web[$1] = 1 }
    END {
      for (p in web) {
        q = p
        for (depth = 0; depth < 8 && q != ""; depth++) {
          q = parent[q]
          if (q == top) { print p; break }
        }
      }
    }'
}

seen=$(mktemp)
start_shell "$@"
(
  while kill -0 "$pid" 2>/dev/null; do
    web_processes "$pid" >>"$seen"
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
  for _ in $(seq 50); do
    wid=$(shell_window)
    [ -n "$wid" ] && xdotool mousemove --window "$wid" 200 200 click 1 && break
    sleep 0.1
  done
else
  echo "CABINET-TEST FAIL the page did not start"
  kill "$pid" 2>/dev/null
fi
end_shell
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
rm -f "$seen"
exit "$status"
