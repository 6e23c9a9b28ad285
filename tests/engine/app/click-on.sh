#!/usr/bin/env bash
# Runs the shell and clicks the middle of its window (a real user gesture)
# each time its page prints LINE.
#   click-on.sh LINE SHELL-COMMAND...
set -u
line=$1
shift
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
clicked=0
while kill -0 "$pid" 2>/dev/null; do
  seen=$(grep -c "^$line" "$out")
  if [ "$seen" -gt "$clicked" ]; then
    wid=$(shell_window)
    [ -n "$wid" ] && xdotool mousemove --window "$wid" 200 200 click 1
    clicked=$seen
  fi
  sleep 0.1
done
end_shell
exit "$status"
