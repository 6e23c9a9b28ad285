#!/usr/bin/env bash
# Starts the shell, and once its page is ready launches it again with URLs,
# sends it a user activity through its GApplication action, then launches it
# once more without URLs and counts its windows. With --no-session-bus the
# shells find no session bus: the first runs its own, the later ones find it
# by the address it leaves in the runtime folder (a fresh one here).
#   second-launch.sh [--no-session-bus] APP-ID SHELL-COMMAND...
set -u
no_bus=0
if [ "$1" = --no-session-bus ]; then
  no_bus=1
  shift
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  unset DBUS_SESSION_BUS_ADDRESS
fi
app_id=$1
shift
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
# gdbus below: on the first shell's own bus.
use_shell_bus() {
  [ "$no_bus" = 1 ] || return 0
  DBUS_SESSION_BUS_ADDRESS=$(cat "$XDG_RUNTIME_DIR/cabinet/$app_id.bus" 2>/dev/null)
  export DBUS_SESSION_BUS_ADDRESS
}

status_second=0
if wait_line "SECOND-LAUNCH READY" 30; then
  timeout 20 "$@" cabinet-demo://second/1 cabinet-demo://second/2 >/dev/null 2>&1
  status_second=$?
  if wait_line "SECOND-LAUNCH ACTIVITY" 30; then
    use_shell_bus
    object_path="/$(echo "$app_id" | tr . /)"
    gdbus call --session --dest "$app_id" --object-path "$object_path" \
      --method org.freedesktop.Application.ActivateAction continue-user-activity \
      "[<('browsing-web', 'https://example.com/level/9')>]" "{}" >/dev/null
  fi
  if wait_line "SECOND-LAUNCH PLAIN" 30; then
    # A launch without URLs shows the running game: no second window.
    timeout 20 "$@" >/dev/null 2>&1
    status_plain=$?
    windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
    gdbus call --session --dest "$app_id" --object-path "$object_path" \
      --method org.freedesktop.Application.ActivateAction continue-user-activity \
      "[<('browsing-web', 'https://example.com/after-plain')>]" "{}" >/dev/null
  fi
fi
end_shell
if [ "$status_second" != 0 ]; then
  echo "CABINET-TEST FAIL the second launch exited with $status_second"
fi
if [ "${status_plain:-1}" != 0 ]; then
  echo "CABINET-TEST FAIL the launch without URLs exited with ${status_plain:-nothing}"
fi
if [ "${windows:-0}" != 1 ]; then
  echo "CABINET-TEST FAIL the game showed ${windows:-no} windows after a launch without URLs"
fi
exit "$status"
