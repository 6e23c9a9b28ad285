#!/usr/bin/env bash
# A browser that only records what it was given: each launch appends its
# arguments, as one JSON array, to LOG.
#   record-browser.sh LOG ARGUMENT...
exec python3 -c 'import json, sys; open(sys.argv[1], "a").write(json.dumps(sys.argv[2:]) + "\n")' "$@"
