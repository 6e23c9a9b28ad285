#!/usr/bin/env bash
# Minimizes and restores the shell's window when its page asks for it.
#   lifecycle.sh SHELL-COMMAND...
set -u
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
if wait_line "LIFECYCLE READY" 30; then
  wid=$(shell_window)
  xdotool windowminimize "$wid"
  if wait_line "LIFECYCLE PAUSED" 30; then
    xdotool windowactivate "$wid"
  fi
fi
end_shell
exit "$status"
