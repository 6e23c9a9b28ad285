#!/usr/bin/env bash
# Starts leaving-server.py, writes its origin into the web root, registers
# record-browser.sh as the desktop's browser in the test's XDG folders, runs
# the shell, then checks what reached the server and what the browser got.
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
launches=$(mktemp)
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$XDG_DATA_HOME/applications/cabinet-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Recording browser
Exec=$here/record-browser.sh $launches %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<MIME
[Default Applications]
x-scheme-handler/http=cabinet-test-browser.desktop
x-scheme-handler/https=cabinet-test-browser.desktop
MIME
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
for path in /post /get /link /handled /real-extra; do
  check "nothing reached the server for $path" bash -c "! grep -q ' $path' '$log'"
done
check "the frame's request reached the server" grep -q '^GET /frame$' "$log"
check "a location assignment's request reaches the server (known limit)" grep -q '^GET /assigned$' "$log"
# The browser starts apart from the shell: give the last launch a moment.
sleep 1
sed 's/^/the browser got: /' "$launches" >&2
origin="http://127.0.0.1:$port"
opened() { grep -cE "\"$origin$1[\"?#]" "$launches"; }
for path in /post /get /link /handled /assigned /submitted /refreshed /window /frame /real-extra; do
  check "nothing opened the browser for $path" test "$(opened "$path")" = 0
done
check "the real click opened the browser once" test "$(($(opened /real-link) + $(opened /real-window)))" = 1
check "the click with URL.prototype replaced opened the page's link" test "$(opened /replaced)" = 1
check "the third launch of the minute went" test "$(opened /third)" = 1
check "the fourth and fifth launches of the minute were refused" test "$(($(opened /fourth) + $(opened /fifth)))" = 0
check "the refusals over the bound logged one line" \
  test "$(grep -c 'in the browser: already opened 3 times this minute' "$out")" = 1
check "the browser got three launches" test "$(wc -l <"$launches")" = 3
check "the browser got only single http(s) URLs of printable ASCII" python3 -c '
import json, re, sys
for line in open(sys.argv[1]):
    args = json.loads(line)
    assert len(args) == 1 and re.fullmatch(r"https?://[!-~]+", args[0]), args
' "$launches"
check "no log line carries the forged text" bash -c "! grep -q 'Exec=' '$out'"
rm -f "$log" "$out" "$launches"
exit "$status"
