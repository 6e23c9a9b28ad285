#!/usr/bin/env bash
# Runs the shell three times on one storage container: the folders the shell
# makes and its console log are there (and nothing else of its own), private
# to the user; the page's website data, kept in WebKit/ beside them, survives
# a restart, the page deleting all of LIBRARY, and a start from where older
# versions kept it (Library/WebKit/, readable by all), which the shell moves
# and closes.
#   storage.sh DATA-DIR SHELL-COMMAND...
set -u
data=$1
shift
fail() { echo "CABINET-TEST FAIL $*"; }

# run N: the shell's Nth run, its output shown; stops the script if it failed.
run() {
  "$@" >"$data.run" 2>&1
  local status=$?
  cat "$data.run"
  grep -q "^WEBSITE-DATA RUN $run_number\$" "$data.run" || fail "run $run_number was not run $run_number of the page"
  [ "$status" = 0 ] || { rm -f "$data.run"; exit "$status"; }
}

listing() { (cd "$1" && find . -mindepth 1 -maxdepth 1 | sort | tr '\n' ' '); }
mode() { stat -c %a "$1"; }
check_layout() {
  local top library webkit
  top=$(listing "$data")
  [ "$top" = "./Documents ./Library ./WebKit ./console.log ./tmp " ] ||
    fail "storage folders after run $run_number: $top"
  [ -f "$data/console.log" ] && [ "$(mode "$data/console.log")" = 600 ] ||
    fail "the console log is no private file after run $run_number"
  library=$(listing "$data/Library")
  [ "$library" = "./Caches " ] || fail "Library holds after run $run_number: $library"
  webkit=$(listing "$data/WebKit")
  [ "$webkit" = "./Cache ./Data " ] || fail "WebKit holds after run $run_number: $webkit"
  for folder in "$data" "$data/WebKit" "$data/WebKit/Data" "$data/WebKit/Cache"; do
    [ "$(mode "$folder")" = 700 ] || fail "$folder is $(mode "$folder") after run $run_number"
  done
  [ "$(mode "$data/WebKit/Data/cookies.sqlite")" = 600 ] ||
    fail "the cookie jar is $(mode "$data/WebKit/Data/cookies.sqlite") after run $run_number"
  # The page's data is with the engine's, not only the jar.
  [ -n "$(find "$data/WebKit/Data" -type f ! -name 'cookies.sqlite*' | head -n 1)" ] ||
    fail "WebKit/Data holds no website data after run $run_number"
}

run_number=1
run "$@"
grep -q '^WEBSITE-DATA STORED' "$data.run" || fail "the first run stored nothing"
check_layout
for folder in Documents Library Library/Caches tmp; do
  [ "$(mode "$data/$folder")" = 700 ] || fail "$folder is $(mode "$data/$folder")"
done

run_number=2
run "$@"
grep -q '^WEBSITE-DATA SURVIVED' "$data.run" || fail "the second run found nothing"

# Back to where older versions kept the data, open to everyone.
mkdir -p "$data/Library"
mv "$data/WebKit/Data" "$data/Library/WebKit"
mv "$data/WebKit/Cache" "$data/Library/WebKit/Cache"
rmdir "$data/WebKit"
chmod 755 "$data"
chmod -R u=rwX,go=rX "$data/Library/WebKit"
before=$(cd "$data/Library/WebKit" && find . -mindepth 1 ! -type l | sed 's|^\./||')

run_number=3
run "$@"
grep -q '^WEBSITE-DATA SURVIVED' "$data.run" || fail "the third run found nothing of Library/WebKit"
check_layout
# Every item that was there before the start is private now.
while IFS= read -r item; do
  case "$item" in Cache|Cache/*) target="$data/WebKit/$item" ;; *) target="$data/WebKit/Data/$item" ;; esac
  [ -e "$target" ] || continue  # the engine may have replaced it since
  if [ -d "$target" ]; then want=700; else want=600; fi
  [ "$(mode "$target")" = "$want" ] || fail "$target is $(mode "$target") after the move"
done <<<"$before"
rm -f "$data.run"
