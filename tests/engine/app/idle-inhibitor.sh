#!/usr/bin/env bash
# Runs the shell beside a session manager that records inhibitors: the shell
# keeps the screen from idling while it runs.
#   idle-inhibitor.sh FAKE-SESSION-MANAGER SHELL-COMMAND...
set -u
manager=$1
shift
log=$(mktemp)
"$manager" >"$log" &
manager_pid=$!
for _ in $(seq 50); do grep -q READY "$log" && break; sleep 0.1; done
"$@"
status=$?
kill "$manager_pid"
wait "$manager_pid" 2>/dev/null
sed 's/^/session manager: /' "$log"
grep -q '^INHIBIT app=.* flags=8$' "$log" || echo "CABINET-TEST FAIL no idle inhibitor was asked for"
rm -f "$log"
exit "$status"
