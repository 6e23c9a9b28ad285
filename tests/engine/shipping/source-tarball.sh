#!/usr/bin/env bash
# A release tarball builds: `git archive HEAD` unpacked in a new folder with
# no git tree, configured and built from scratch (only what a player runs,
# and the Flatpak's source archive), then the built shell takes a screenshot
# of the bundled game.
#   source-tarball.sh RUN-ENGINE-TEST SOURCE_DIR
set -u
runner=$1 source=$2
command -v git >/dev/null && git -C "$source" rev-parse HEAD >/dev/null 2>&1 ||
  { echo "skipped: $source is no git tree to archive"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
verdict() { if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; fi; }

mkdir "$tmp/src"
git -C "$source" archive HEAD | tar -x -C "$tmp/src"
[ ! -e "$tmp/src/.git" ] && ! git -C "$tmp/src" rev-parse --show-toplevel 2>/dev/null | grep -qx "$tmp/src"
verdict $? "the unpacked tarball is no git tree"

# ccache, when there, with paths relative to this run's folder: a second run hits.
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=$tmp
cmake -S "$tmp/src" -B "$tmp/src/build" -G Ninja -DCABINET_TESTS=OFF -DCABINET_BENCH=OFF \
  "${launcher[@]}" >"$tmp/configure.log" 2>&1
status=$?
verdict $status "cmake configures the tarball" || { tail -n 30 "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/src/build" -j 2 --target cabinet cabinet_web_extension cabinet-source-archive \
  >"$tmp/build.log" 2>&1
status=$?
grep -F "is no git tree" "$tmp/build.log"
verdict $status "the shell, its extension and the Flatpak's source archive build" ||
  { tail -n 30 "$tmp/build.log"; exit 1; }

archive=$tmp/src/build/cabinet-source.tar.gz
tar -tzf "$archive" >"$tmp/listing"
(cd "$tmp/src" && find . -path ./build -prune -o -type f -print | sed 's|^\./||' | sort) >"$tmp/expected"
sort "$tmp/listing" | diff - "$tmp/expected" >"$tmp/difference"
verdict $? "the source archive holds the tarball's files, and no build outputs" || head -n 20 "$tmp/difference"

"$runner" --no-verdict --timeout 120 -- "$tmp/src/build/cabinet" --port 0 --data-dir "$tmp/data" \
  --screenshot "$tmp/shot.png" "$tmp/src/web"
status=$?
[ "$status" = 0 ] && [ "$(head -c 4 "$tmp/shot.png" | od -An -c | tr -d ' ')" = "211PNG" ]
verdict $? "the tarball's shell shows the bundled game (screenshot)"
