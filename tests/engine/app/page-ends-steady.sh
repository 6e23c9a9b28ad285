#!/usr/bin/env bash
# A page that ends every PERIOD seconds, whatever the rate, is not loaded for
# ever: its web process is killed PERIOD seconds after each load until the
# shell gives up, and then the game is not loaded again for longer than a
# period. Quit on the stopped-game screen ends the shell with status 1.
#   page-ends-steady.sh PERIOD SHELL-COMMAND...
set -u
period=$1
shift
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
fail() { echo "CABINET-TEST FAIL $*"; }
pass() { echo "CABINET-TEST PASS $*"; }
. "$(dirname "$0")/page-killer.sh"

stopped="cabinet: the game's page ended (the web process crashed or was killed) 3 times"
load=1 gave_up=0
# More loads than any rule of a few ends may allow: the shell must stop first.
wait_line "PAGE-ENDS LOAD 1" 60 || { fail "the game did not start"; load=99; }
while [ "$load" -le 6 ]; do
  sleep "$period"
  kill_page || break
  # The next load or the end of loads, whichever comes.
  for _ in $(seq 300); do
    grep -q "^$stopped" "$out" && { gave_up=1; break; }
    grep -q "^PAGE-ENDS LOAD $((load + 1))\$" "$out" && break
    sleep 0.1
  done
  [ "$gave_up" = 1 ] && break
  load=$((load + 1))
  grep -q "^PAGE-ENDS LOAD $load\$" "$out" || { fail "the game did not come back (load $load)"; break; }
done
if [ "$gave_up" = 1 ]; then
  pass "a page that ends every $period s is given up after $load ends"
  sleep $((period + 5))
  if grep -q "^PAGE-ENDS LOAD $((load + 1))" "$out"; then
    fail "the game was loaded again after the shell gave up"
  else
    pass "the game is not loaded again once given up"
  fi
  echo "CABINET-TEST DONE"
else
  fail "a page that ends every $period s is still loaded again after $((load - 1)) ends"
fi
# Quit, on the stopped-game screen.
wid=$(wait_window 30) && xdotool windowactivate --sync "$wid" key Right Return
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "the shell is still running"; kill "$pid"; }
end_shell
exit "$status"
