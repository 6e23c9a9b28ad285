#!/usr/bin/env bash
# Runs COMMAND, passes its output on, and fails (with a CABINET-TEST FAIL
# line) unless each LINE appears exactly COUNT times on its standard output.
#   expect-output.sh [--count COUNT LINE]... -- COMMAND...
set -u
counts=() lines=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  [ "$1" = "--count" ] || { echo "expect-output.sh: unknown option $1" >&2; exit 2; }
  counts+=("$2") lines+=("$3")
  shift 3
done
shift
out=$(mktemp)
"$@" >"$out"
status=$?
cat "$out"
for i in "${!lines[@]}"; do
  seen=$(grep -cxF -- "${lines[$i]}" "$out")
  [ "$seen" = "${counts[$i]}" ] ||
    echo "CABINET-TEST FAIL expected ${counts[$i]} line(s) '${lines[$i]}', saw $seen"
done
rm -f "$out"
exit "$status"
