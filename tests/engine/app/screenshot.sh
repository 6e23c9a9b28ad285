#!/usr/bin/env bash
# The bundled game, shown full screen, saved as a PNG of the screen's size.
#   screenshot.sh FILE SHELL-COMMAND...
set -u
file=$1
shift
rm -f "$file"
"$@" --screenshot "$file"
status=$?
[ "$status" = 0 ] || { echo "CABINET-TEST FAIL the shell exited with $status"; exit "$status"; }
[ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  { echo "CABINET-TEST FAIL $file is no PNG"; exit 1; }
size=$(od -An -tu1 -j16 -N8 "$file" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
[ "$size" = "1280x800" ] || { echo "CABINET-TEST FAIL the picture is $size, not the screen's 1280x800"; exit 1; }
echo "screenshot: $file ($size)"
