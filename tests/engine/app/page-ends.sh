#!/usr/bin/env bash
# Kills the page's web process (SIGKILL, as the kernel's OOM killer would)
# three times: the game comes back after the first two with its data; the
# third within a minute leaves a message in the window, and closing it ends
# the shell with status 1.
#   page-ends.sh SHELL-COMMAND...
set -u
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
fail() { echo "CABINET-TEST FAIL $*"; }
pass() { echo "CABINET-TEST PASS $*"; }

# The shell's web processes: its descendants named WebKitWebProcess.
web_processes() {
  local parents=" $pid " found=1
  while [ "$found" = 1 ]; do
    found=0
    while read -r child parent; do
      if [[ "$parents" == *" $parent "* && "$parents" != *" $child "* ]]; then
        parents+="$child "
        found=1
      fi
    done < <(ps -e -o pid=,ppid=)
  done
  for p in $parents; do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = WebKitWebProces ] && echo "$p"
  done
}

# The page's own process is the newest: the older one is the engine's spare,
# whose end the page never sees.
kill_page() {
  local victim
  victim=$(for p in $(web_processes); do
             echo "$(awk '{print $22}' "/proc/$p/stat" 2>/dev/null) $p"
           done | sort -n | tail -n1 | cut -d' ' -f2)
  [ -n "$victim" ] || { fail "no web process to kill"; return 1; }
  kill -KILL "$victim"
}

count() { grep -c "^$1" "$out"; }
wait_count() {  # TEXT N SECONDS: waits until TEXT starts N lines
  for _ in $(seq $(($3 * 10))); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

reloaded="cabinet: the game's page ended (the web process crashed); loading the game again"
stopped="cabinet: the game's page ended (the web process crashed), 3 times within a minute; not loading it again"
if wait_line "PAGE-ENDS LOAD 1" 30 && kill_page; then
  if wait_line "PAGE-ENDS LOAD 2" 30; then
    pass "the game came back after its page was killed"
    [ "$(count "$reloaded")" = 1 ] && pass "the end is explained" || fail "no line: $reloaded"
    kill_page
    wait_line "PAGE-ENDS LOAD 3" 30 || fail "the game did not come back a second time"
    kill_page
    if wait_line "$stopped" 30; then
      pass "the third end within a minute stops the game"
      sleep 1
      [ "$(count "PAGE-ENDS LOAD 4")" = 0 ] || fail "the game was loaded a fourth time"
      wid=$(shell_window)
      xdotool windowactivate --sync "$wid" key alt+F4
    else
      fail "no line: $stopped"
    fi
  else
    fail "the game did not come back after its page was killed"
  fi
fi
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "the shell is still running"; kill "$pid"; }
end_shell
exit "$status"
