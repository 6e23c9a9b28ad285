#!/usr/bin/env bash
# Makes the big files of the route's memory test in its web root (once: they
# are kept), then runs COMMAND, whose last argument is that root.
set -eu
root="${*: -1}"
[ -s "$root/streams.bin" ] || head -c $((64 << 20)) /dev/urandom >"$root/streams.bin"
[ -s "$root/whole.bin" ] || head -c $((512 << 20)) /dev/urandom >"$root/whole.bin"
[ -s "$root/huge.data.gz" ] || head -c $((2 << 30)) /dev/zero | gzip -1 >"$root/huge.data.gz"
exec "$@"
