#!/usr/bin/env bash
# ./scripts/test's first steps in a release tarball: the tree as it is (its
# uncommitted changes and new files too) through `git archive`, unpacked
# where there is no git; there scripts/setup, scripts/check-format and the
# configure of scripts/build. A tree that is itself a tarball is copied as
# it is. scripts/tree-files' listing is checked against git's own reading
# of the .gitignore rules, when git is installed.
#   tarball.sh SOURCE_DIR
set -u
source=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {
  if [ "$1" -eq 0 ]; then echo "ok: $2"; else echo "FAILED: $2"; fail=1; fi
}
have_git=0
command -v git >/dev/null && have_git=1
tree=$tmp/cabinet-src
mkdir "$tree"
if [ "$have_git" = 1 ] && [ -e "$source/.git" ]; then
  # A tree object of the working files, made with an index of its own: the
  # developer's index and branch stay untouched.
  index=$tmp/index
  cp "$(git -C "$source" rev-parse --absolute-git-dir)/index" "$index"
  GIT_INDEX_FILE=$index git -C "$source" add -A
  id=$(GIT_INDEX_FILE=$index git -C "$source" write-tree)
  git -C "$source" archive "$id" | tar -x -C "$tree"
  check $? "git archive of the working tree unpacks"
else
  "$source/scripts/tree-files" -z "$source" | (cd "$source" && tar --null -T - -cf -) |
    tar -x -C "$tree"
  check $? "the tarball's files are copied"
fi
[ ! -e "$tree/.git" ] && { [ "$have_git" = 0 ] || ! git -C "$tree" rev-parse 2>/dev/null; }
check $? "the copy is no git tree"

"$tree/scripts/setup" >"$tmp/setup.log" 2>&1
check $? "scripts/setup succeeds" || cat "$tmp/setup.log"

# What .gitignore leaves out, badly formatted, and files it does not.
unformatted='int   f( ) {return 1;}'
for path in build/gen.cc out/gen.h node_modules/m/m.h web/node_modules/n/n.cc .cache/c.h \
            app/.cache/x.h; do
  mkdir -p "$(dirname "$tree/$path")"
  printf '%s\n' "$unformatted" >"$tree/$path"
done
mkdir -p "$tree/app/out" "$tree/app/build-x"
printf '%s\n' "int f();" >"$tree/app/out/kept.h"
printf '%s\n' "int g();" >"$tree/app/build-x/kept.h"
touch "$tree/x.o" "$tree/app/x.so" "$tree/compile_commands.json"
"$tree/scripts/check-format" >"$tmp/format.log" 2>&1
check $? "scripts/check-format passes, ignoring the files .gitignore leaves out" ||
  cat "$tmp/format.log"
printf '%s\n' "$unformatted" >"$tree/app/out/new.cc"
"$tree/scripts/check-format" >"$tmp/format.log" 2>&1
[ $? -ne 0 ] && grep -q 'app/out/new.cc' "$tmp/format.log"
check $? "scripts/check-format fails on a new unformatted file, naming it" ||
  cat "$tmp/format.log"

if [ "$have_git" = 1 ]; then
  "$tree/scripts/tree-files" "$tree" >"$tmp/listed"
  cp -a "$tree" "$tmp/oracle"
  (cd "$tmp/oracle" && git init -q && git ls-files -o --exclude-standard | LC_ALL=C sort) \
    >"$tmp/git-listed"
  LC_ALL=C sort "$tmp/listed" | diff - "$tmp/git-listed" >"$tmp/difference"
  check $? "scripts/tree-files lists what git would ($(wc -l <"$tmp/listed") files)" ||
    head -n 20 "$tmp/difference"
fi
rm -f "$tree/app/out/new.cc"

# The configure of scripts/build, with the options scripts/test gives it.
cmake -S "$tree" -B "$tree/build" -G Ninja -DCABINET_WERROR=ON -DCABINET_TESTS=ON \
  -DCABINET_BENCH=ON >"$tmp/configure.log" 2>&1
check $? "cmake configures the tarball as scripts/test does" || tail -n 30 "$tmp/configure.log"
(cd "$tree/build" && ctest -N) >"$tmp/listing.log" 2>&1
grep -q '^Total Tests: [1-9]' "$tmp/listing.log" && grep -q 'docs\.tarball$' "$tmp/listing.log"
check $? "ctest lists the tarball's tests" || tail -n 5 "$tmp/listing.log"
exit $fail
