#!/usr/bin/env bash
# Runs COMMAND (the shell; its last argument the web root) and rewrites the
# root's changing.txt when the page prints "CABINET-ROUTE rewrite".
#   rewrite-driver.sh COMMAND...
set -u
root="${*: -1}"
printf 'first\n' >"$root/changing.txt"
"$@" | while IFS= read -r line; do
  printf '%s\n' "$line"
  if [ "$line" = "CABINET-ROUTE rewrite" ]; then
    printf 'second, and longer\n' >"$root/changing.txt"
  fi
done
exit "${PIPESTATUS[0]}"
