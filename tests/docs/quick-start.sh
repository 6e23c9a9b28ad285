#!/usr/bin/env bash
# The README's quick start on a copy of the tree, as a fresh clone or the
# release tarball it came from has it: ./scripts/run with no display installs
# what is missing, builds in build-run/, runs the bundled game under xvfb-run
# and saves a screenshot; a test build in build/ is left as it was.
set -euo pipefail
source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/cabinet"
mkdir "$copy"
"$source_dir/scripts/tree-files" -z "$source_dir" |
  (cd "$source_dir" && tar --null -T - -cf -) | tar -x -C "$copy"
# A clone's copy is a git tree as a clone is (the packer's Flatpak sources are
# made from its files); a tarball's stays without git.
if [ -d "$source_dir/.git" ] || [ -f "$source_dir/.git" ]; then
  git -C "$copy" init -q
  git -C "$copy" add -A
  git -C "$copy" -c user.name=test -c user.email=test@localhost commit -q -m copy
fi
# A compiler cache, when there is one, keyed by paths inside the copy.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$copy"
fi
status=0
(cd "$copy" && env -u DISPLAY -u WAYLAND_DISPLAY ./scripts/run) >"$tmp/run.log" 2>&1 || status=$?
cat "$tmp/run.log"
fail=0
check() {
  if [ "$1" -eq 0 ]; then echo "ok: $2"; else echo "FAILED: $2"; fail=1; fi
}
[ "$status" -eq 0 ]
check $? "./scripts/run exits 0 (it gave $status)"
grep -qx "Screenshot: $copy/build-run/screenshot.png" "$tmp/run.log"
check $? "it says where the screenshot is"
[ "$(head -c 8 "$copy/build-run/screenshot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
check $? "build-run/screenshot.png is a PNG"
[ ! -e "$copy/build" ]
check $? "build/, the test build's folder, is not touched"
exit $fail
