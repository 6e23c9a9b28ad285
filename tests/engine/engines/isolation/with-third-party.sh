#!/usr/bin/env bash
# Starts the third-party server, writes its origin into the web root for the
# page, and runs the command.
#   with-third-party.sh WEB-ROOT -- COMMAND...
set -u
root=$1
shift 2
here=$(cd "$(dirname "$0")" && pwd)
coproc SERVER { exec python3 "$here/third-party-server.py"; }
# Bash forgets a coproc's variables once it has ended: keep its pid now.
server_pid=$SERVER_PID
read -r -t 10 port <&"${SERVER[0]}" || { echo "CABINET-TEST FAIL the third-party server did not start"; exit 1; }
printf 'window.thirdParty = "http://127.0.0.1:%s";\n' "$port" >"$root/third-party.js"
"$@"
status=$?
kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
exit $status
