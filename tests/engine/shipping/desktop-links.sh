#!/usr/bin/env bash
# The archive's --install-desktop writes only its own files: a table of links
# planted at each path it writes (the user's file stays as it was; a link at
# a final path refuses the install, which then leaves nothing behind), a
# relative XDG_DATA_HOME (ignored, as the XDG rules say), a refused install
# (nothing left), install then uninstall (the data folder as it was), and the
# launcher's own --help.
#   desktop-links.sh CABINET-PACK GAME_DIR
set -u
pack=$1 game=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
verdict() {
  if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; failed=1; fi
}

"$pack" "$game" "$tmp/out" >"$tmp/pack.log" 2>&1 || { cat "$tmp/pack.log"; exit 1; }
# A folder whose path holds a space: the entry runs a wrapper script, one
# more path written.
mkdir -p "$tmp/my games"
tar -xzf "$tmp"/out/*-linux-x86_64.tar.gz -C "$tmp/my games"
launcher=$(ls "$tmp"/my\ games/*/star-catcher)
id=org.cabinet.StarCatcher
# What the install writes besides the icons, under $XDG_DATA_HOME.
entry=applications/$id.desktop wrapper=cabinet/launchers/$id icon=icons/hicolor/256x256/apps/$id.png

# Files under DATA, links shown as such: what a run left.
listing() { (cd "$1" 2>/dev/null && find . \( -type f -o -type l \) ! -name mimeinfo.cache | sort); }

rows=(
  # planted path | refused?
  "$icon|yes"
  "$entry|yes"
  "$wrapper|yes"
  "applications/$id.desktop.tmp|no"
  "icons/hicolor/48x48/apps/.$id.tmp|no"
)
for row in "${rows[@]}"; do
  path=${row%|*} refused=${row#*|}
  home=$tmp/home-$RANDOM
  data=$home/.local/share
  mkdir -p "$home" "$(dirname "$data/$path")"
  printf 'the user own words\n' >"$home/precious"
  ln -s "$home/precious" "$data/$path"
  HOME=$home XDG_DATA_HOME= "$launcher" --install-desktop >"$tmp/install.log" 2>&1
  status=$?
  [ "$(cat "$home/precious")" = "the user own words" ] && [ -L "$data/$path" ] &&
    [ "$(readlink "$data/$path")" = "$home/precious" ]
  verdict $? "a link at \$XDG_DATA_HOME/$path: the user's file it points at is unchanged"
  if [ "$refused" = yes ]; then
    [ "$status" = 2 ] && [ "$(wc -l <"$tmp/install.log")" = 1 ] &&
      grep -qF "a link stands at $data/$path" "$tmp/install.log" &&
      [ "$(listing "$data")" = "./$path" ]
    verdict $? "a link at \$XDG_DATA_HOME/$path refuses the install with one line and leaves nothing" ||
      { cat "$tmp/install.log"; listing "$data"; }
  else
    [ "$status" = 0 ] && [ -f "$data/$entry" ] && [ ! -L "$data/$entry" ]
    verdict $? "a link at \$XDG_DATA_HOME/$path, a name the install does not use, leaves it installing" ||
      cat "$tmp/install.log"
  fi
done

# A dangling link: nothing is made where it points.
home=$tmp/home-dangling data=$home/.local/share
mkdir -p "$data/applications"
ln -s "$home/made-through-the-link" "$data/$entry"
HOME=$home "$launcher" --install-desktop >"$tmp/install.log" 2>&1
[ $? = 2 ] && [ ! -e "$home/made-through-the-link" ]
verdict $? "a link to nothing at the desktop entry's path: refused, nothing made through it"

# A relative XDG_DATA_HOME is ignored: ~/.local/share, nothing under the
# current folder.
home=$tmp/home-relative
mkdir -p "$home" "$tmp/cwd"
(cd "$tmp/cwd" && HOME=$home XDG_DATA_HOME=relative/share "$launcher" --install-desktop) >"$tmp/install.log" 2>&1
status=$?
[ "$status" = 0 ] && [ -z "$(ls -A "$tmp/cwd")" ] && [ -f "$home/.local/share/$entry" ]
verdict $? "a relative XDG_DATA_HOME is ignored for ~/.local/share" || cat "$tmp/install.log"
(cd "$tmp/cwd" && HOME=$home XDG_DATA_HOME=relative/share "$launcher" --uninstall-desktop) >/dev/null 2>&1
[ -z "$(listing "$home/.local/share")" ]
verdict $? "--uninstall-desktop with that XDG_DATA_HOME removes the same files"

# A refused install leaves nothing: a data folder whose path holds a space,
# when the entry needs the wrapper script there.
home=$tmp/home-refused
mkdir -p "$home"
HOME=$home XDG_DATA_HOME="$home/data with space" "$launcher" --install-desktop >"$tmp/install.log" 2>&1
status=$?
[ "$status" = 2 ] && [ "$(wc -l <"$tmp/install.log")" = 1 ] && [ -z "$(ls -A "$home")" ]
verdict $? "a refused install (a space in XDG_DATA_HOME) leaves nothing" || { cat "$tmp/install.log"; find "$home"; }

# A failed install is undone: a folder it must make is in the way.
home=$tmp/home-failed data=$home/.local/share
mkdir -p "$data/icons/hicolor/512x512"
touch "$data/icons/hicolor/512x512/apps"
HOME=$home "$launcher" --install-desktop >"$tmp/install.log" 2>&1
status=$?
[ "$status" != 0 ] && [ "$(listing "$data")" = "./icons/hicolor/512x512/apps" ] &&
  [ -z "$(find "$data" -mindepth 1 -type d ! -path "$data/icons" ! -path "$data/icons/hicolor" ! -path "$data/icons/hicolor/512x512")" ]
verdict $? "an install that fails half-way removes the files and folders it made" ||
  { cat "$tmp/install.log"; find "$data"; }

# Install then uninstall leaves the data folder as it was: every folder and
# file, the caches brought back to what they said before. One row per
# starting state.
snapshot() {
  (cd "$1" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r path; do
    if [ -f "$path" ]; then printf '%s %s\n' "$path" "$(md5sum <"$path" | cut -d' ' -f1)"
    else printf '%s\n' "$path"; fi
  done)
}
other_entry() {
  mkdir -p "$1/applications"
  printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other %%U\nMimeType=x-scheme-handler/other;\n' \
    >"$1/applications/other.desktop"
  update-desktop-database "$1/applications"
}
icon_cache() {
  mkdir -p "$1/icons/hicolor/48x48/apps"
  cp "$(find "$tmp"/my\ games/*/share/icons -name '*.png' | head -n 1)" "$1/icons/hicolor/48x48/apps/other.png"
  gtk-update-icon-cache -q -t -f "$1/icons/hicolor"
}
rows=(
  # what the folder holds first | how it is made
  "nothing, not even the folder|:"
  "an empty folder|mkdir -p"
  "another game's link handler (a desktop database)|other_entry"
  "an icon theme cache|icon_cache"
)
for row in "${rows[@]}"; do
  what=${row%|*} make=${row#*|}
  home=$tmp/home-$RANDOM data=$home/.local/share
  mkdir -p "$home"
  $make "$data"
  before=$(snapshot "$home")
  HOME=$home "$launcher" --install-desktop >"$tmp/install.log" 2>&1 &&
    [ -f "$data/$entry" ] && HOME=$home "$launcher" --uninstall-desktop >>"$tmp/install.log" 2>&1
  status=$?
  after=$(snapshot "$home")
  [ "$status" = 0 ] && [ "$before" = "$after" ]
  verdict $? "install, then uninstall, leaves the data folder as it was: $what" ||
    { cat "$tmp/install.log"; diff <(echo "$before") <(echo "$after"); }
done

# The launcher's help is the player's: the game's names, what a player uses,
# no developer option; --help-all adds those.
"$launcher" --help >"$tmp/help.log" 2>&1
status=$?
[ "$status" = 0 ] && grep -q '^Usage: star-catcher \[--windowed\] \[URL...\]$' "$tmp/help.log" &&
  grep -q "^Star Catcher ($id)$" "$tmp/help.log" &&
  grep -q -e '--install-desktop' "$tmp/help.log" && grep -q -e '--uninstall-desktop' "$tmp/help.log" &&
  grep -q 'starcatcher:' "$tmp/help.log" &&
  ! grep -q -e '--inspect' -e '--screenshot' -e 'org.cabinet.Demo' -e WEB_ROOT "$tmp/help.log"
verdict $? "GAME --help names the game and lists the player's options only" || cat "$tmp/help.log"
"$launcher" --help-all >"$tmp/help-all.log" 2>&1
status=$?
[ "$status" = 0 ] && grep -q -e '--install-desktop' "$tmp/help-all.log" &&
  grep -q -e '--inspect' "$tmp/help-all.log" && grep -q -e '--screenshot FILE' "$tmp/help-all.log"
verdict $? "GAME --help-all adds the developer's options" || cat "$tmp/help-all.log"
exit $failed
