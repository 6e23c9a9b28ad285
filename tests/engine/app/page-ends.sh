#!/usr/bin/env bash
# Kills the page's web process (SIGKILL, as the kernel's OOM killer would)
# three times: the game comes back after the first two with its data; the
# third, soon after, puts the stopped-game screen in the window. Its picture
# is saved as SHOT; the console log in the storage container holds the game's
# last lines. Return (on "Start again") loads the game again; three more ends
# bring the screen back, where F11 and Escape enter and leave full screen and
# Right, Return ("Quit") end the shell with status 1.
#   page-ends.sh GRAB-WINDOW SHOT DATA-DIR SHELL-COMMAND...
set -u
grab=$1 shot=$2 data=$3
shift 3
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
fail() { echo "CABINET-TEST FAIL $*"; }
pass() { echo "CABINET-TEST PASS $*"; }

. "$(dirname "$0")/page-killer.sh"

count() { grep -c "^$1" "$out"; }
wait_count() {  # TEXT N SECONDS: waits until TEXT starts N lines
  for _ in $(seq $(($3 * 10))); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

stamp='[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9:.]*Z'
reloaded="cabinet: the game's page ended (the web process crashed or was killed); loading the game again"
stopped="cabinet: the game's page ended (the web process crashed or was killed) 3 times"
# Kills the page three times from load FIRST on: true once the screen is up.
three_ends() {
  local first=$1 n
  for n in $first $((first + 1)) $((first + 2)); do
    wait_line "PAGE-ENDS LOAD $n" 30 || { fail "the game did not come back (load $n)"; return 1; }
    kill_page || return 1
  done
  wait_count "$stopped" "$2" 30 || { fail "no line: $stopped"; return 1; }
}

if three_ends 1 1; then
  pass "the third end soon after the others stops the game"
  [ "$(count "$reloaded")" = 2 ] && pass "each end is explained" || fail "not two lines: $reloaded"
  sleep 1
  [ "$(count "PAGE-ENDS LOAD 4")" = 0 ] || fail "the game was loaded a fourth time"
  wid=$(wait_window 30)
  if "$grab" "$wid" "$shot"; then pass "the stopped-game screen is saved as $shot"; else fail "no picture of the screen"; fi
  # What the game printed last is in the log the screen names.
  # Each line there begins with its time.
  if grep -q "^$stamp PAGE-ENDS LOAD 3\$" "$data/console.log" 2>/dev/null; then
    pass "the console log holds the game's last lines"
  else
    fail "the console log $data/console.log does not hold the game's last lines"
  fi
  grep -q "^$stamp $stopped" "$data/console.log" || fail "the console log does not say why the game stopped"
  # Kept as the storage container keeps its files.
  [ -f "$data/console.log" ] && [ "$(stat -c %a "$data/console.log")" = 600 ] ||
    fail "the console log is not a file of the user's only"

  # Return presses the focused button, "Start again".
  xdotool windowactivate --sync "$wid" key Return
  if wait_line "PAGE-ENDS LOAD 4" 30; then
    pass "Start again loads the game again"
    [ "$(count "cabinet: starting the game again")" = 1 ] || fail "no line says the game starts again"
    if three_ends 4 2; then
      pass "the game stops again after three more ends"
      wid=$(wait_window 30)
      xdotool windowactivate --sync "$wid" key F11
      if wait_fullscreen "$wid" yes; then
        xdotool key Escape
        wait_fullscreen "$wid" no && pass "Escape leaves full screen" || fail "Escape left full screen on"
      else
        fail "F11 did not enter full screen"
      fi
      wid=$(wait_window 30)
      xdotool windowactivate --sync "$wid" key Right Return
    fi
  else
    fail "Start again did not load the game"
  fi
fi
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "Quit did not end the shell"; kill "$pid"; }
end_shell
exit "$status"
