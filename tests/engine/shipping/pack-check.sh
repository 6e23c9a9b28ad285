#!/usr/bin/env bash
# Packs GAME_DIR, checks the outputs with lintian, desktop-file-validate,
# appstreamcli and a YAML reader, runs the archive from a folder whose name
# holds a space, and checks that broken manifests are refused.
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

lintian "$deb" >"$tmp/lintian.log" 2>&1
sed 's/^/lintian: /' "$tmp/lintian.log"
! grep -q '^E:' "$tmp/lintian.log"
verdict $? "lintian reports no errors"

mkdir "$tmp/deb" && dpkg-deb -x "$deb" "$tmp/deb"
desktop-file-validate "$tmp"/deb/usr/share/applications/*.desktop
verdict $? "desktop-file-validate passes"
appstreamcli validate --no-net "$tmp"/deb/usr/share/metainfo/*.metainfo.xml
verdict $? "appstreamcli validate passes"
grep -q '^MimeType=x-scheme-handler/starcatcher;$' "$tmp"/deb/usr/share/applications/*.desktop
verdict $? "the desktop entry handles the game's URL scheme"
for size in 16 32 48 64 128 256 512; do
  [ -f "$tmp/deb/usr/share/icons/hicolor/${size}x${size}/apps/org.cabinet.StarCatcher.png" ] || echo "no $size px icon"
done | grep . ; verdict $((! $?)) "icons in the hicolor sizes"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' >"$tmp/depends"
for needed in libwebkitgtk-6.0-4 libgtk-4-1 libcurl4 libsoup-3.0-0 gstreamer1.0-plugins-good; do
  grep -qx "$needed" "$tmp/depends" || echo "Depends lacks $needed"
done | grep . ; verdict $((! $?)) "Depends names WebKitGTK, GTK, libcurl, libsoup and GStreamer's plugins"

# Debian's Python, which has Debian's YAML reader.
/usr/bin/python3 - "$flatpak" <<'PY'
import sys, yaml
m = yaml.safe_load(open(sys.argv[1]))
for key in ("app-id", "runtime", "runtime-version", "sdk", "command", "finish-args", "modules"):
    assert key in m, key
assert m["runtime"] == "org.gnome.Platform" and m["sdk"] == "org.gnome.Sdk"
for arg in ("--socket=wayland", "--socket=fallback-x11", "--socket=pulseaudio",
            "--share=network", "--device=all", "--device=dri"):
    assert arg in m["finish-args"], arg
for module in m["modules"]:
    for source in module.get("sources", []):
        if source["type"] == "dir":
            import os
            path = os.path.join(os.path.dirname(sys.argv[1]), source["path"])
            assert os.path.isdir(path), path
PY
verdict $? "the Flatpak manifest reads as YAML with the keys and permissions a game needs"
if command -v flatpak-builder >/dev/null; then
  flatpak-builder --show-manifest "$flatpak" >/dev/null
  verdict $? "flatpak-builder reads the Flatpak manifest"
fi

mkdir -p "$tmp/my games"
tar -xzf "$archive" -C "$tmp/my games"
launcher=$(ls "$tmp"/my\ games/*/star-catcher)
# Any free port: the bundled game's own may be held by another test meanwhile.
"$launcher" --port 0 --data-dir "$tmp/data" --screenshot "$tmp/archive shot.png"
status=$?
[ "$status" = 0 ] && [ "$(head -c 4 "$tmp/archive shot.png" | od -An -c | tr -d ' ')" = "211PNG" ]
verdict $? "the archive runs the game from a folder with a space in its name"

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
ok='"appId": "org.example.Bad", "title": "Bad", "version": "1.0"'
refused "a game without a version" '{"appId": "org.example.Bad", "title": "Bad", "icon": "i.svg"}' '"version"' "$tmp/i.svg"
refused "a version Debian cannot take" "{$ok, \"version\": \"v1\", \"icon\": \"i.svg\"}" '"version"' "$tmp/i.svg"
refused "a bad app id" '{"appId": "bad", "title": "Bad", "version": "1", "icon": "i.svg"}' '"appId"' "$tmp/i.svg"
refused "a bad URL scheme" "{$ok, \"icon\": \"i.svg\", \"urlSchemes\": [\"a;b\"]}" urlSchemes "$tmp/i.svg"
refused "a title spanning lines" '{"appId": "org.example.Bad", "title": "Bad\nExec=x", "version": "1", "icon": "i.svg"}' 'control character' "$tmp/i.svg"
refused "an icon outside the game" "{$ok, \"icon\": \"../i.svg\"}" 'no file inside'
refused "a PNG icon under 256 px" "{$ok, \"icon\": \"small.png\"}" '256 px or more' "$tmp/small.png"
exit 0
