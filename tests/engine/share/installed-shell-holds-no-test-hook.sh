#!/usr/bin/env bash
# The shell that `cmake --install` installs, and the one built beside it, hold
# none of the share sheet driver's strings; the test build does (so the search
# itself works on these binaries).
#   installed-shell-holds-no-test-hook.sh BUILD-DIR SHELL TEST-SHELL
set -u
build=$1 shell=$2 test_shell=$3
markers=(CABINET_SHARE_TEST_ACTIONS CABINET_TEST_ARTIFACTS "[share-test]")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" >"$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; exit 1; }
rm -f "$stage.log"
installed=$(find "$stage" -type f -name cabinet -perm -u+x)
[ -n "$installed" ] || { echo "FAIL: no cabinet was installed"; exit 1; }

status=0
# One pass over the installed files for every marker (they are tens of MB);
# only the files it finds are searched again, marker by marker.
patterns=()
for marker in "${markers[@]}"; do patterns+=(-e "$marker"); done
holding=$(grep -r -l -F "${patterns[@]}" "$stage" "$shell")
for marker in "${markers[@]}"; do
  grep -q -F -- "$marker" "$test_shell" || { echo "FAIL: the test build lacks $marker"; status=1; }
  found=
  [ -z "$holding" ] || found=$(printf '%s\n' "$holding" | xargs -d '\n' grep -l -F -- "$marker")
  [ -z "$found" ] || { echo "FAIL: $marker is in $found"; status=1; }
done
[ "$status" = 0 ] && echo "no test hook in: $installed $shell"
exit "$status"
