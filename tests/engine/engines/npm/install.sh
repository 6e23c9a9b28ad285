#!/usr/bin/env bash
# Installs the pinned engines of package-lock.json into NPM-DIR, once per lock.
# Exits 77 (skipped) when npm is missing or its registry cannot be reached.
#   install.sh SOURCE-DIR NPM-DIR
set -u
source_dir=$1 npm_dir=$2
if ! command -v npm >/dev/null; then
  echo "npm engines: skipped, npm is not installed"
  exit 77
fi
if cmp -s "$source_dir/package-lock.json" "$npm_dir/package-lock.json" && [ -d "$npm_dir/node_modules" ]; then
  echo "npm engines: already installed"
  exit 0
fi
if ! timeout 30 npm ping --fetch-retries=0 >/dev/null 2>&1; then
  echo "npm engines: skipped, the npm registry cannot be reached"
  exit 77
fi
rm -rf "$npm_dir"
mkdir -p "$npm_dir"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$npm_dir/"
cd "$npm_dir" && timeout 300 npm ci --no-audit --no-fund --ignore-scripts
