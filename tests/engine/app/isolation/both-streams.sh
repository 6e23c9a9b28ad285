#!/usr/bin/env bash
# Runs COMMAND with its standard error on its standard output, where the
# shell's own lines can be counted beside the page's.
exec "$@" 2>&1
