#!/usr/bin/env bash
# Runs the shell twice on one storage container with a game that reaches for
# shared memory. The first run serves it without isolation, sees it reach,
# says so once and starts it again isolated; the storage container then holds
# a private note, and the second run is isolated from its first load.
#   reaches.sh DATA-DIR SHELL-COMMAND...
set -u
data=$1
shift
fail() { echo "CABINET-TEST FAIL $*"; }
line='cabinet: the game reached for shared memory, which only a cross-origin isolated page has: starting it again isolated (put "crossOriginIsolated": true in its cabinet.json to start so at once)'
reached='SHARED MEMORY REACHED {"enumerable":false,"configurable":true,"typeOf":"undefined"}'

# count RUN-OUTPUT LINE: how many times LINE is in the run's output.
count() { grep -cxF -- "$2" "$1"; }

for run_number in 1 2; do
  "$@" >"$data.run" 2>&1
  status=$?
  cat "$data.run"
  [ "$status" = 0 ] || { rm -f "$data.run"; exit "$status"; }
  if [ "$run_number" = 1 ]; then want=1; else want=0; fi
  [ "$(count "$data.run" "$line")" = "$want" ] ||
    fail "run $run_number: the line about starting again came $(count "$data.run" "$line") times, not $want"
  [ "$(count "$data.run" "$reached")" = "$want" ] ||
    fail "run $run_number: the page served without isolation ran $(count "$data.run" "$reached") times, not $want"
  [ -f "$data/isolation" ] && [ "$(stat -c %a "$data/isolation")" = 600 ] ||
    fail "run $run_number: no private note in the storage container"
done
rm -f "$data.run"
