#!/usr/bin/env bash
# Writes 20,000 files of 4 KiB into the game's folder (the last argument),
# one in four untyped (.bin), then runs the shell on it.
#   many-files.sh SHELL-COMMAND... ROOT
set -u
root=${!#}
if [ ! -f "$root/assets/19/file-19999.bin" ]; then
  printf -v block '%4096s' ''
  for folder in $(seq 0 19); do
    mkdir -p "$root/assets/$folder"
    for i in $(seq $((folder * 1000)) $((folder * 1000 + 999))); do
      case $((i % 4)) in 0) ext=png ;; 1) ext=json ;; 2) ext=ogg ;; *) ext=bin ;; esac
      printf '%s' "$block" >"$root/assets/$folder/file-$i.$ext"
    done
  done
fi
exec "$@"
