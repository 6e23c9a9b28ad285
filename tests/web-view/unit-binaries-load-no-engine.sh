#!/usr/bin/env bash
# The unit tests' binaries link neither the web engine nor GTK, which take
# about 80 ms to load into each test's process; only those named on the
# command line test what is handed to them and may. A static library's object
# that calls the engine links it into every binary that takes that object.
#   unit-binaries-load-no-engine.sh TESTS-DIR ALLOWED-BINARY...
set -u
dir=$1
shift
status=0
found=0
while IFS= read -r binary; do
  found=1
  for allowed in "$@"; do [ "$binary" -ef "$allowed" ] && continue 2; done
  loads=$(readelf -d "$binary" | grep -o -E 'lib(webkitgtk|javascriptcoregtk|gtk)-[0-9.]+\.so[.0-9]*')
  [ -z "$loads" ] || { echo "FAIL: $binary loads" $loads; status=1; }
done < <(find "$dir" -name 'cabinet_*tests' -type f -perm -u+x | sort)
[ "$found" = 1 ] || { echo "FAIL: no test binary under $dir"; exit 1; }
[ "$status" = 0 ] && echo "no unit test binary under $dir loads the engine but" "$@"
exit "$status"
