#!/usr/bin/env bash
# Starts leaving-server.py, writes its origin into the web root, runs the
# shell, then checks what reached the server and what went to the browser.
#   with-counter.sh WEB-ROOT -- SHELL-COMMAND...
set -u
root=$1
shift 2
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp)
coproc SERVER { exec python3 "$here/leaving-server.py" "$log"; }
# Bash forgets a coproc's variables once it has ended: keep its pid now.
server_pid=$SERVER_PID
read -r -t 10 port <&"${SERVER[0]}" || { echo "CABINET-TEST FAIL the server did not start"; exit 1; }
printf 'window.counter = "http://127.0.0.1:%s";\n' "$port" >"$root/counter.js"
out=$(mktemp)
"$@" >"$out" 2>&1
status=$?
cat "$out"
kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
sed 's/^/reached the server: /' "$log" >&2
check() {  # NAME COMMAND...
  if "${@:2}"; then echo "CABINET-TEST PASS $1"; else echo "CABINET-TEST FAIL $1"; fi
}
for path in /post /get /link /handled; do
  check "nothing reached the server for $path" bash -c "! grep -q ' $path' '$log'"
done
check "the frame's request reached the server" grep -q '^GET /frame$' "$log"
check "a location assignment's request reaches the server (known limit)" grep -q '^GET /assigned$' "$log"
browser="[Cabinet] Opening in the default browser: http://127.0.0.1:$port"
for url in /post "/get?q=level+2" /link /assigned; do
  check "$url went to the browser once" test "$(grep -cxF "$browser$url" "$out")" = 1
done
rm -f "$log" "$out"
exit "$status"
