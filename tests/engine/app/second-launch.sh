#!/usr/bin/env bash
# Starts the shell, and once its page is ready launches it again with URLs and
# sends it a user activity through its GApplication action.
#   second-launch.sh APP-ID SHELL-COMMAND...
set -u
app_id=$1
shift
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"

status_second=0
if wait_line "SECOND-LAUNCH READY" 30; then
  timeout 20 "$@" cabinet-demo://second/1 cabinet-demo://second/2 >/dev/null 2>&1
  status_second=$?
  if wait_line "SECOND-LAUNCH ACTIVITY" 30; then
    object_path="/$(echo "$app_id" | tr . /)"
    gdbus call --session --dest "$app_id" --object-path "$object_path" \
      --method org.freedesktop.Application.ActivateAction continue-user-activity \
      "[<('browsing-web', 'https://example.com/level/9')>]" "{}" >/dev/null
  fi
fi
end_shell
if [ "$status_second" != 0 ]; then
  echo "CABINET-TEST FAIL the second launch exited with $status_second"
fi
exit "$status"
