#!/usr/bin/env bash
# Runs the shell twice on one storage container: the folders the shell makes
# are there (and nothing else of its own), and the page's website data, kept
# in Library/WebKit, survives the restart.
#   storage.sh DATA-DIR SHELL-COMMAND...
set -u
data=$1
shift
"$@" >"$data.run1" 2>&1
status=$?
cat "$data.run1"
grep -q '^WEBSITE-DATA STORED' "$data.run1" || echo "CABINET-TEST FAIL the first run stored nothing"

listing() { (cd "$1" && find . -mindepth 1 -maxdepth 1 | sort | tr '\n' ' '); }
top=$(listing "$data")
[ "$top" = "./Documents ./Library ./tmp " ] || echo "CABINET-TEST FAIL storage folders: $top"
library=$(listing "$data/Library")
[ "$library" = "./Caches ./WebKit " ] || echo "CABINET-TEST FAIL Library holds: $library"

[ "$status" = 0 ] || exit "$status"
"$@" >"$data.run2" 2>&1
status=$?
cat "$data.run2"
grep -q '^WEBSITE-DATA SURVIVED' "$data.run2" || echo "CABINET-TEST FAIL the second run found nothing"
rm -f "$data.run1" "$data.run2"
exit "$status"
