#!/usr/bin/env bash
# Minimizes and restores the shell's window when its page asks for it.
#   lifecycle.sh SHELL-COMMAND...
set -u
out=$(mktemp)
"$@" >"$out" 2>&1 &
pid=$!

wait_line() {  # wait_line TEXT SECONDS
  for _ in $(seq $(($2 * 10))); do
    grep -q "^$1" "$out" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
window() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1; }

if wait_line "LIFECYCLE READY" 30; then
  wid=$(window)
  xdotool windowminimize "$wid"
  if wait_line "LIFECYCLE PAUSED" 30; then
    xdotool windowactivate "$wid"
  fi
fi
wait "$pid"
status=$?
cat "$out"
rm -f "$out"
exit "$status"
