#!/usr/bin/env bash
# A page prints a line break that would forge the shell's lines, control
# characters, and a last line; then the shell writes its own last line and
# dies of SIGNAL at once. The console log in DATA-DIR and the output keep
# every last line, each line of the log stamped with its time, none forged,
# no control character raw.
#   dying-shell.sh SIGNAL DATA-DIR ROOT SHELL-COMMAND...
set -u
signal=$1 data=$2 root=$3
shift 3
fail() { echo "CABINET-TEST FAIL $*"; }
pass() { echo "CABINET-TEST PASS $*"; }
echo "$signal" >"$root/signal.txt"
ulimit -c 0
out=$(mktemp) status_file=$(mktemp)
trap 'rm -f "$out" "$status_file"' EXIT
# Read until every writer is gone: the relay passes the last lines on after
# the shell is dead.
{ "$@"; echo $? >"$status_file"; } 2>&1 | cat >"$out"
status=$(cat "$status_file")
log="$data/console.log"
cat "$out"

number=$(kill -l "$signal")
[ "$status" = $((128 + number)) ] || fail "the shell was to die of $signal, it exited with $status"
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z'
has() { grep -Eq -- "$1" "$2"; }

for line in "DYING-SHELL the page's last line" "DYING-SHELL the shell's last line"; do
  if has "^$stamp $line\$" "$log" && has "^$line\$" "$out"; then
    pass "kept before $signal: $line"
  else
    fail "lost when the shell died of $signal: $line"
  fi
done
if [ "$(grep -c -- "^--- cabinet started" "$log")" = 1 ] && ! has "^($stamp )?cabinet: a forged line" "$log" &&
   ! has "^cabinet: a forged line" "$out" && has "^$stamp   \| cabinet: a forged line\$" "$log"; then
  pass "a message's line breaks go on marked lines"
else
  fail "a message's line break forged a line: $(grep -n "forged\|cabinet started" "$log")"
fi
raw() { LC_ALL=C grep -c -P '[\x01-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]' "$1"; }
if [ "$(raw "$log")" = 0 ] && [ "$(raw "$out")" = 0 ] &&
   grep -qF 'controls \u001b]0;title\u0007 \u001b]52;c;eA==\u0007 \r \u007f \u009b end' "$log"; then
  pass "control characters escaped in the log and the output"
else
  fail "raw control characters: $(raw "$log") lines of the log, $(raw "$out") of the output"
fi
unstamped=$(grep -Evc "^($stamp |--- cabinet started )" "$log")
[ "$unstamped" = 0 ] && pass "every line of the log has its time" ||
  fail "$unstamped lines of the log without their time"
exit 0
