#!/usr/bin/env bash
# Without a display the shell says so, suggests xvfb-run and fails.
#   no-display.sh SHELL-COMMAND...
err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>&1 >/dev/null)
status=$?
echo "$err"
[ "$status" != 0 ] || { echo "no-display: exit status 0"; exit 1; }
echo "$err" | grep -q "xvfb-run" || { echo "no-display: no hint of xvfb-run"; exit 1; }
