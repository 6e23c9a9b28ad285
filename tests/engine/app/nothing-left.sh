#!/usr/bin/env bash
# A desktop without a session bus, the accessibility bridge on: the shell,
# in a session of its own, starts a bus of its own; once window.close() has
# ended it, no process of its run is left (the bus, the helpers that bus
# started, a dbus-launch). The run's processes are those of the shell's
# session and process groups, and their descendants, seen while it runs and
# once it is gone; other tests' processes are left out.
#   nothing-left.sh SHELL-COMMAND...
set -u
unset DBUS_SESSION_BUS_ADDRESS GTK_A11Y NO_AT_BRIDGE
. "$(dirname "$0")/shell-driver.sh"
pass() { echo "CABINET-TEST PASS $*"; }
fail() { echo "CABINET-TEST FAIL $*"; }
start_shell setsid "$@"

declare -A seen=() groups=() names=()
session=""
look() {
  local p start sid group parent name
  while read -r p start sid group parent name; do
    if [ "$sid" = "$session" ] || [ -n "${groups[$group]:-}" ] || [ -n "${seen[$parent]:-}" ]; then
      seen[$p]=$start names[$p]=$name groups[$group]=1
    fi
  done < <(processes)
}
for _ in $(seq 100); do
  session=$(processes | awk -v p="$pid" '$1 == p { print $3 }')
  [ -n "$session" ] && break
  sleep 0.05
done
[ "$session" = "$pid" ] || fail "the shell runs in a session of its own (session ${session:-none})"
while kill -0 "$pid" 2>/dev/null; do
  look
  sleep 0.1
done
end_shell
look
echo "the run's processes: ${names[*]}"
bus=0
for p in "${!names[@]}"; do [ "${names[$p]}" = dbus-daemon ] && bus=1; done
[ "$bus" = 1 ] && pass "the shell started a session bus of its own" ||
  fail "the shell started no session bus of its own"
left=""
for p in "${!seen[@]}"; do
  # The same process: the same id and the same start time.
  start=$(processes | awk -v p="$p" '$1 == p { print $2 }')
  [ -n "$start" ] && [ "$start" = "${seen[$p]}" ] && left+=" ${names[$p]}($p)"
done
if [ -z "$left" ]; then
  pass "no process of the run is left once the shell has ended"
else
  fail "left running after the shell ended:$left"
  for p in $left; do p=${p##*(}; kill "${p%)}" 2>/dev/null; done
fi
exit "$status"
