#!/usr/bin/env bash
# Packs GAME_DIR, checks the outputs with lintian, desktop-file-validate,
# appstreamcli, a YAML reader and flatpak-builder, runs the archive from a
# folder whose name holds a space, and checks that broken manifests are refused.
#   pack-check.sh CABINET-PACK GAME_DIR
set -u
pack=$1 game=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
verdict() { if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; fi; return "$1"; }

"$pack" "$game" "$tmp/out" >"$tmp/pack.log" 2>&1
verdict $? "cabinet-pack makes the three outputs"
cat "$tmp/pack.log"
deb=$(ls "$tmp"/out/*.deb 2>/dev/null | head -n1)
archive=$(ls "$tmp"/out/*-linux-x86_64.tar.gz 2>/dev/null | head -n1)
flatpak=$(ls "$tmp"/out/*.flatpak.yml 2>/dev/null | head -n1)
[ -n "$deb" ] && [ -n "$archive" ] && [ -n "$flatpak" ]
verdict $? "the outputs are named as documented"

# --pedantic: every tag, informational ones too. What is left is the app id's
# own upper case, which is the developer's choice (and Flathub's custom).
lintian --pedantic -I -E --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
sed 's/^/lintian: /' "$tmp/lintian.log"
! grep -q '^[EWIPX]:' "$tmp/lintian.log"
verdict $? "lintian --pedantic reports nothing"

mkdir "$tmp/deb" && dpkg-deb -x "$deb" "$tmp/deb"
desktop-file-validate "$tmp"/deb/usr/share/applications/*.desktop
verdict $? "desktop-file-validate passes"
appstreamcli validate --pedantic --no-net "$tmp"/deb/usr/share/metainfo/*.metainfo.xml >"$tmp/as.log" 2>&1
status=$?
sed 's/^/appstreamcli: /' "$tmp/as.log"
[ "$status" = 0 ] && ! grep -E '^[EWIP]:' "$tmp/as.log" | grep -qv 'cid-contains-uppercase-letter'
verdict $? "appstreamcli validate --pedantic reports nothing but the app id's upper case"
grep -q '^MimeType=x-scheme-handler/starcatcher;$' "$tmp"/deb/usr/share/applications/*.desktop
verdict $? "the desktop entry handles the game's URL scheme"
grep -qx 'Exec=/usr/games/star-catcher %U' "$tmp"/deb/usr/share/applications/*.desktop &&
  [ -x "$tmp/deb/usr/games/star-catcher" ] && [ ! -e "$tmp/deb/usr/bin" ]
verdict $? "the launcher is /usr/games/star-catcher, run by full path, nothing in /usr/bin"
[ "$(dpkg-deb -f "$deb" Section)" = games ] &&
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "The Cabinet developers <games@cabinet.example.org>" ] &&
  [ "$(dpkg-deb -f "$deb" Homepage)" = "https://cabinet.example.org/star-catcher" ] &&
  dpkg-deb -f "$deb" Description | head -n1 | grep -qx 'Catch the falling stars before they reach the ground'
verdict $? "the control file's section, maintainer, homepage and summary come from the manifest"
grep -qx 'License: CC0-1.0' "$tmp"/deb/usr/share/doc/*/copyright &&
  grep -qx 'Upstream-Contact: The Cabinet developers <games@cabinet.example.org>' "$tmp"/deb/usr/share/doc/*/copyright
verdict $? "debian/copyright names the licence and the developer"
meta=$(ls "$tmp"/deb/usr/share/metainfo/*.metainfo.xml)
grep -q '<project_license>CC0-1.0</project_license>' "$meta" &&
  grep -q '<developer_name>The Cabinet developers</developer_name>' "$meta" &&
  grep -q '<url type="homepage">https://cabinet.example.org/star-catcher</url>' "$meta" &&
  grep -q '<category>ArcadeGame</category>' "$meta" && grep -q '<keyword>stars</keyword>' "$meta" &&
  grep -q '<content_rating type="oars-1.1"' "$meta" && ! grep -q 'A web game for the desktop' "$meta"
verdict $? "the metainfo carries the manifest's licence, developer, homepage, categories and keywords"
for size in 16 32 48 64 128 256 512; do
  [ -f "$tmp/deb/usr/share/icons/hicolor/${size}x${size}/apps/org.cabinet.StarCatcher.png" ] || echo "no $size px icon"
done | grep . ; verdict $((! $?)) "icons in the hicolor sizes"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' >"$tmp/depends"
for needed in libwebkitgtk-6.0-4 libgtk-4-1 libcurl4 libsoup-3.0-0 gstreamer1.0-plugins-good; do
  grep -qx "$needed" "$tmp/depends" || echo "Depends lacks $needed"
done | grep . ; verdict $((! $?)) "Depends names WebKitGTK, GTK, libcurl, libsoup and GStreamer's plugins"
shell=$(ls "$tmp"/deb/usr/lib/*/cabinet)
! grep -q simdjson "$tmp/depends" && ldd "$shell" | grep -q "libsimdjson.so.* => $(dirname "$shell")/libs/libsimdjson.so"
verdict $? "simdjson, which Debian 13 renamed, is carried in the package, not depended on"

# Debian's Python, which has Debian's YAML reader.
/usr/bin/python3 - "$flatpak" <<'PY'
import hashlib, os, sys, yaml
m = yaml.safe_load(open(sys.argv[1]))
for key in ("app-id", "runtime", "runtime-version", "sdk", "command", "finish-args", "modules"):
    assert key in m, key
assert m["runtime"] == "org.gnome.Platform" and m["sdk"] == "org.gnome.Sdk"
assert int(m["runtime-version"]) >= 44, m["runtime-version"]  # WebKitGTK 6.0 from GNOME 44 on
for arg in ("--socket=wayland", "--socket=fallback-x11", "--socket=pulseaudio", "--device=all",
            "--device=dri"):
    assert arg in m["finish-args"], arg
assert "--share=network" not in m["finish-args"], "network without \"network\": true"
here = os.path.dirname(sys.argv[1])
for module in m["modules"]:
    for source in module["sources"]:
        assert source["type"] in ("archive", "git"), source
        if source["type"] == "git":
            assert len(source.get("commit", "")) == 40, source
            continue
        assert len(source["sha256"]) == 64, source
        if "path" in source:
            path = os.path.join(here, source["path"])
            assert not os.path.isabs(source["path"]) and os.path.isfile(path), path
            assert hashlib.sha256(open(path, "rb").read()).hexdigest() == source["sha256"], path
PY
verdict $? "the Flatpak manifest's sources are in OUT_DIR with their sha256, or pinned"
if command -v flatpak-builder >/dev/null; then
  flatpak-builder --show-manifest "$flatpak" >"$tmp/shown.json" 2>"$tmp/shown.log"
  verdict $? "flatpak-builder reads the Flatpak manifest" || cat "$tmp/shown.log"
else
  echo "CABINET-TEST FAIL flatpak-builder is not installed (scripts/packages.txt)"
fi
source_archive=$(ls "$tmp"/out/*.flatpak/cabinet-source.tar.gz)
tar -tzf "$source_archive" | grep -qx CMakeLists.txt && tar -tzf "$source_archive" | grep -qx app/src/manifest.cc &&
  ! tar -tzf "$source_archive" | grep -q '^build/'
verdict $? "the shell's source archive holds the tree, no build outputs"

# "network": true and --gnome-runtime reach the Flatpak manifest.
mkdir "$tmp/online" && cp -r "$game"/. "$tmp/online/"
python3 -c 'import json,sys; m=json.load(open(sys.argv[1])); m["network"]=True; json.dump(m, open(sys.argv[1], "w"))' \
  "$tmp/online/cabinet.json"
"$pack" "$tmp/online" "$tmp/online-out" --gnome-runtime 48 >/dev/null 2>"$tmp/online.log"
/usr/bin/python3 -c 'import yaml,sys; m=yaml.safe_load(open(sys.argv[1])); assert "--share=network" in m["finish-args"] and m["runtime-version"] == "48"' \
  "$tmp"/online-out/*.flatpak.yml
verdict $? "\"network\": true asks for the network; --gnome-runtime picks the runtime" || cat "$tmp/online.log"

mkdir -p "$tmp/my games"
tar -xzf "$archive" -C "$tmp/my games"
launcher=$(ls "$tmp"/my\ games/*/star-catcher)
ldd "$(dirname "$launcher")/lib/cabinet" | grep -q "libsimdjson.so.* => $(dirname "$launcher")/lib/libs/"
verdict $? "the archive carries simdjson too"
# Any free port: the bundled game's own may be held by another test meanwhile.
"$launcher" --port 0 --data-dir "$tmp/data" --screenshot "$tmp/archive shot.png"
status=$?
[ "$status" = 0 ] && [ "$(head -c 4 "$tmp/archive shot.png" | od -An -c | tr -d ' ')" = "211PNG" ]
verdict $? "the archive runs the game from a folder with a space in its name"

# Every XML file of every output parses as XML.
mkdir "$tmp/xml" "$tmp/xml/archive" "$tmp/xml/flatpak"
tar -xzf "$archive" -C "$tmp/xml/archive" && tar -xzf "$tmp"/out/*.flatpak/game.tar.gz -C "$tmp/xml/flatpak"
python3 - "$tmp/deb" "$tmp/xml/archive" "$tmp/xml/flatpak" <<'PY'
import os, sys, xml.etree.ElementTree as ElementTree
found = {}
for top in sys.argv[1:]:
    for folder, _, names in os.walk(top):
        for name in names:
            if name.endswith(".xml"):
                ElementTree.parse(os.path.join(folder, name))
                found[top] = found.get(top, 0) + 1
assert all(found.get(top) for top in sys.argv[1:]), f"an output without its metainfo: {found}"
PY
verdict $? "every packed XML file (the metainfo of the .deb, the archive and the Flatpak) parses"

"$pack" --check "$game" >"$tmp/check.out" 2>"$tmp/check.err"
status=$?
grep -qx "cabinet-pack: ready to pack org.cabinet.StarCatcher: $(basename "$deb"), $(basename "$archive"), $(basename "$flatpak")" "$tmp/check.out" &&
  [ "$status" = 0 ]
verdict $? "--check says it is ready to pack, and what it will make" || cat "$tmp/check.out" "$tmp/check.err"
"$pack" --help >"$tmp/help.log" 2>&1
grep -q "GAME_DIR is the game's folder" "$tmp/help.log" && grep -q "OUT_DIR is where the outputs go" "$tmp/help.log" &&
  grep -q "NAME_VERSION_ARCH.deb" "$tmp/help.log" && grep -q "APPID.flatpak.yml" "$tmp/help.log"
verdict $? "--help says what it makes and what GAME_DIR and OUT_DIR are"

# Refused manifests: each names what is wrong.
python3 - "$tmp/small.png" <<'PY'
import struct, sys, zlib
side = 64
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\xff\x80\x00" * side for _ in range(side))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
printf '%s' '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>' >"$tmp/i.svg"
refused() {  # WHAT MANIFEST EXPECTED-TEXT [ICON-FILE]
  local dir="$tmp/bad"
  rm -rf "$dir" && mkdir -p "$dir" && echo '<p>game</p>' >"$dir/index.html"
  printf '%s' "$2" >"$dir/cabinet.json"
  [ $# -gt 3 ] && cp "$4" "$dir/"
  if "$pack" "$dir" "$tmp/bad-out" >"$tmp/bad.log" 2>&1; then
    echo "CABINET-TEST FAIL cabinet-pack refuses $1"
  elif grep -qF "$3" "$tmp/bad.log"; then
    echo "CABINET-TEST PASS cabinet-pack refuses $1"
  else
    echo "CABINET-TEST FAIL cabinet-pack refuses $1 without saying why: $(cat "$tmp/bad.log")"
  fi
}
ok='"appId": "org.example.Bad", "title": "Bad", "version": "1.0", "license": "MIT", "summary": "Bad", "description": "Bad.", "developer": {"name": "Bad", "email": "bad@example.org"}'
refused "a game without a version" '{"appId": "org.example.Bad", "title": "Bad", "icon": "i.svg"}' '"version"' "$tmp/i.svg"
refused "a version Debian cannot take" "{$ok, \"version\": \"v1\", \"icon\": \"i.svg\"}" '"version"' "$tmp/i.svg"
refused "a bad app id" '{"appId": "bad", "title": "Bad", "version": "1", "icon": "i.svg"}' '"appId"' "$tmp/i.svg"
refused "a bad URL scheme" "{$ok, \"icon\": \"i.svg\", \"urlSchemes\": [\"a;b\"]}" urlSchemes "$tmp/i.svg"
refused "a title spanning lines" '{"appId": "org.example.Bad", "title": "Bad\nExec=x", "version": "1", "icon": "i.svg"}' 'control character' "$tmp/i.svg"
refused "an icon outside the game" "{$ok, \"icon\": \"../i.svg\"}" 'no file inside'
refused "a game without a developer" '{"appId": "org.example.Bad", "title": "Bad", "version": "1", "icon": "i.svg", "license": "MIT", "summary": "Bad", "description": "Bad."}' 'add "developer": {"name"' "$tmp/i.svg"
refused "a noncharacter in the title (the metainfo would not be XML)" "{$ok, \"icon\": \"i.svg\", \"title\": \"Bad\\uFFFE\"}" '"title"' "$tmp/i.svg"

# Several faults: every one reported, one line each; what is echoed from the
# manifest is printed with its control characters escaped.
dir=$tmp/many
mkdir -p "$dir" && echo '<p>game</p>' >"$dir/index.html" && cp "$tmp/i.svg" "$dir/"
printf '%s' '{"appId": "org.example.Many", "title": "Many", "icon": "i.svg", "command": "sh", "\u001b]52;c;QUFB\u0007\u001b[2J": 1}' >"$dir/cabinet.json"
"$pack" --check "$dir" >"$tmp/many.log" 2>&1
status=$?
for words in '"version" is needed' '"license" is needed' '"summary" is needed' '"description" is needed' \
  '"developer" is needed' '"command" "sh" is taken' 'unknown key "\u001b]52;c;QUFB\u0007\u001b[2J"'; do
  grep -qF "$words" "$tmp/many.log" || echo "not said: $words"
done >"$tmp/many.missing"
[ "$status" = 2 ] && [ ! -s "$tmp/many.missing" ] && ! grep -q "$(printf '\033')" "$tmp/many.log" &&
  [ "$(grep -vc '^cabinet-pack: ' "$tmp/many.log")" = 0 ]
verdict $? "--check reports every fault at once, one line each, control characters escaped" ||
  cat -A "$tmp/many.log" "$tmp/many.missing"
refused "a PNG icon under 256 px" "{$ok, \"icon\": \"small.png\"}" '256 px or more' "$tmp/small.png"
exit 0
