#!/usr/bin/env bash
# Runs the shell and, once its page prints WEB PROCESSES COUNT, counts the
# WebKitWebProcess processes below it (the sandbox stands between them), then
# clicks its window to let the page end. The game's page must be left with one:
# the one it runs in.
#   web-processes.sh SHELL-COMMAND...
set -u
. "$(dirname "$0")/shell-driver.sh"

# The live web processes descending from process $1, one pid a line.
web_processes() {
  local -A parent=()
  local -a web=()
  local dir stat name rest
  for dir in /proc/[0-9]*; do
    read -r stat 2>/dev/null <"$dir/stat" || continue
    name=${stat#*(}
    name=${name%)*}
    read -ra rest <<<"${stat##*) }"
    [ "${rest[0]}" = Z ] && continue
    parent[${dir#/proc/}]=${rest[1]}
    [ "$name" = WebKitWebProces ] && web+=("${dir#/proc/}")
  done
  local p q depth
  for p in "${web[@]}"; do
    q=$p
    for depth in 1 2 3 4 5 6 7 8; do
      q=${parent[$q]:-}
      [ -z "$q" ] && break
      if [ "$q" = "$1" ]; then echo "$p"; break; fi
    done
  done
}

start_shell "$@"
if wait_line "WEB PROCESSES COUNT" 30; then
  # The spent process ends a moment after the page commits.
  deadline=$((SECONDS + 15))
  while count=$(web_processes "$pid" | wc -l); [ "$count" != 1 ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
  done
  if [ "$count" = 1 ]; then
    echo "CABINET-TEST PASS one web process once the game runs"
  else
    echo "CABINET-TEST FAIL one web process once the game runs: $count live"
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
exit "$status"
