#!/usr/bin/env bash
# Runs COMMAND (the shell) under the usual soft limit of 1,024 descriptors and
# fails (with a CABINET-TEST FAIL line) unless the shell raises its soft limit
# to the hard one while it runs.
#   descriptor-limit.sh COMMAND...
set -u
ulimit -Sn 1024
hard=$(ulimit -Hn)
"$@" &
pid=$!
raised=no
while kill -0 "$pid" 2>/dev/null; do
  soft=$(awk '/^Max open files/ {print $4}' "/proc/$pid/limits" 2>/dev/null)
  if [ "$soft" = "$hard" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$1")" ]; then
    raised=yes
    break
  fi
  sleep 0.05
done
wait "$pid"
status=$?
[ "$hard" = 1024 ] && raised=yes  # nothing to raise to
[ "$raised" = yes ] || echo "CABINET-TEST FAIL the shell kept the soft descriptor limit of 1024 (hard: $hard)"
exit "$status"
