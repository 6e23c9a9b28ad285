#!/usr/bin/env bash
# Packs a tiny game that carries an MIT library and ships its own licence
# files, and checks the notices: debian/copyright read as Debian's copyright
# format (python3-debian), lintian -I silent on the package, the archive's
# copyright file and the metainfo's project licence.
#   notices-check.sh CABINET-PACK
set -u
pack=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
verdict() { if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; fi; return "$1"; }

# make_game FOLDER LICENSE: index.html, an icon, the game's LICENSE and COPYING,
# and lib/tiny/ under MIT with its LICENSE.
make_game() {
  mkdir -p "$1/lib/tiny"
  echo '<!doctype html><title>Tiny</title><script src="lib/tiny/tiny.js"></script>' >"$1/index.html"
  echo 'window.tiny = 1;' >"$1/lib/tiny/tiny.js"
  echo '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256"><rect width="256" height="256"/></svg>' >"$1/icon.svg"
  printf 'The game terms.\n' >"$1/LICENSE"
  printf 'The game terms, again.\n' >"$1/COPYING"
  cat >"$1/lib/tiny/LICENSE" <<'EOF'
MIT License

Copyright (c) 2017 The Tiny authors

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction.
EOF
  cat >"$1/cabinet.json" <<EOF
{
  "appId": "org.example.TinyNotices",
  "title": "Tiny Notices",
  "version": "1.0.0",
  "icon": "icon.svg",
  "developer": { "name": "Example Studio", "email": "games@studio.example.org" },
  "license": "$2",
  "summary": "Tiny game with a bundled library",
  "description": "Tiny Notices is a game of one page that carries a library of others, so that its package names who holds what and under which licence.\n\nIt is packed to check the notices: the copyright file, the archive's copy and the metainfo's project licence.",
  "categories": ["ArcadeGame"],
  "keywords": ["tiny", "notices"],
  "libraries": [{ "files": ["lib/tiny/*"], "holders": ["2017 The Tiny authors"],
                  "license": "MIT", "licenseFile": "lib/tiny/LICENSE" }]
}
EOF
}

# One row per game licence: one licence, and two at once (the game's licence
# files then cannot be told apart).
for row in "GPL-3.0-or-later|GPL-3.0-or-later AND MIT" "AGPL-3.0-only AND MIT|AGPL-3.0-only AND MIT"; do
  license=${row%%|*} project=${row#*|}
  game="$tmp/game" out="$tmp/out"
  rm -rf "$game" "$out" "$tmp/deb" "$tmp/archive"
  make_game "$game" "$license"
  "$pack" "$game" "$out" >"$tmp/pack.log" 2>&1
  verdict $? "$license: cabinet-pack packs the game with a bundled MIT library" || cat "$tmp/pack.log"
  deb=$(ls "$out"/*.deb)

  lintian --pedantic -I -E --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
  sed 's/^/lintian: /' "$tmp/lintian.log"
  ! grep -q '^[EWIPX]:' "$tmp/lintian.log"
  verdict $? "$license: lintian -I --pedantic reports nothing"

  mkdir "$tmp/deb" && dpkg-deb -x "$deb" "$tmp/deb"
  copyright=$(ls "$tmp"/deb/usr/share/doc/*/copyright)
  /usr/bin/python3 - "$copyright" "$license" <<'EOF'
import sys
from debian import copyright as dep5
path, license = sys.argv[1:3]
with open(path) as f:
    parsed = dep5.Copyright(f, strict=True)
game = parsed.find_files_paragraph("index.html")
tiny = parsed.find_files_paragraph("lib/tiny/tiny.js")
licences = {p.license.synopsis: p.license.text for p in parsed.all_license_paragraphs()}
assert game.license.synopsis == license, game.license.synopsis
assert game.copyright.endswith("Example Studio"), game.copyright
assert tiny.license.synopsis == "MIT" and tiny.copyright == "2017 The Tiny authors", tiny
assert licences["MIT"].startswith("MIT License") and "Permission is hereby" in licences["MIT"]
if " AND " in license:
    assert "The game terms." in game.comment and "again" in game.comment, game.comment
else:
    assert licences[license] == "The game terms.", licences[license]
EOF
  verdict $? "$license: debian/copyright reads as DEP-5: the game's files, the library's, each licence's text"

  [ ! -e "$tmp"/deb/usr/share/*/game/LICENSE ] && [ ! -e "$tmp"/deb/usr/share/*/game/lib/tiny/LICENSE ] &&
    [ -f "$tmp"/deb/usr/share/*/game/lib/tiny/tiny.js ]
  verdict $? "$license: the licence files' texts are in the copyright file, not files of their own"

  grep -qF "<project_license>$project</project_license>" "$tmp"/deb/usr/share/metainfo/*.metainfo.xml
  verdict $? "$license: the metainfo's project licence is $project"

  mkdir "$tmp/archive" && tar -xzf "$out"/*.tar.gz -C "$tmp/archive"
  cmp "$tmp"/archive/*/copyright "$copyright" && [ -f "$tmp"/archive/*/game/lib/tiny/LICENSE ]
  verdict $? "$license: the archive carries the same copyright file, and the game's files whole"
done
