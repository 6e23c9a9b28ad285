#!/usr/bin/env bash
# Copies files of the installed engines into a test's web root, then runs the
# command. Without the install (skipped), says so in the words the test's
# skip rule looks for.
#   with-npm-files.sh NPM-DIR WEB-ROOT [FROM TO]... -- COMMAND...
set -u
npm_dir=$1 root=$2
shift 2
if [ ! -d "$npm_dir/node_modules" ]; then
  echo "CABINET-TEST SKIP: the npm engines are not installed"
  exit 0
fi
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  mkdir -p "$(dirname "$root/$2")"
  cp "$npm_dir/node_modules/$1" "$root/$2" || exit 1
  shift 2
done
shift
exec "$@"
