#!/usr/bin/env bash
# The archive joins another user's desktop: unpacked into a folder whose path
# holds a space, its launcher's --install-desktop writes the menu entry, icons
# and scheme handler under that user's $XDG_DATA_HOME; xdg-open of the game's
# scheme then starts the game with the link; --uninstall-desktop removes
# exactly what was written. As root the user is nobody; otherwise the caller.
#   desktop-install.sh RUN-ENGINE-TEST CABINET-PACK GAME_DIR
set -u
runner=$1 pack=$2 game=$3
for tool in xdg-open xdg-mime update-desktop-database desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
chmod 755 "$tmp"
trap 'rm -rf "$tmp"' EXIT

# Its own app id and scheme, so its port and handler are no other test's.
mkdir "$tmp/game"
cp -r "$game"/. "$tmp/game/"
python3 - "$tmp/game/cabinet.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
m.update(appId="org.cabinet.DesktopStar", command="desktop-star", urlSchemes=["deskstar"])
json.dump(m, open(sys.argv[1], "w"))
PY
"$pack" "$tmp/game" "$tmp/out" >"$tmp/pack.log" 2>&1 || { cat "$tmp/pack.log"; exit 1; }
mkdir -p "$tmp/my games"
tar -xzf "$tmp"/out/*-linux-x86_64.tar.gz -C "$tmp/my games"
mkdir "$tmp/home"
user=$(id -un)
if [ "$(id -u)" = 0 ]; then
  chown nobody:nogroup "$tmp/home"
  user=nobody
fi
echo "as user $user"
steps=$(cat <<'STEPS'
set -u
verdict() { if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; fi; }
wait_for() { for _ in $(seq $(($3 * 10))); do grep -qF "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
export HOME=$1 XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$1/.config
unset XDG_DATA_HOME
launcher=$(ls "$2"/*/desktop-star)
data=$HOME/.local/share
"$launcher" --install-desktop >"$HOME/install.log" 2>&1
verdict $? "--install-desktop succeeds"
entry=$data/applications/org.cabinet.DesktopStar.desktop
desktop-file-validate "$entry"
verdict $? "the installed desktop entry is valid"
exec_word=$(sed -n 's/^Exec=\([^ ]*\) %U$/\1/p' "$entry")
[ -x "$exec_word" ] && [ "${exec_word#*/my games/}" = "$exec_word" ]
verdict $? "Exec names a program at a path without spaces ($exec_word)"
[ -f "$data/icons/hicolor/256x256/apps/org.cabinet.DesktopStar.png" ] &&
  [ -f "$data/icons/hicolor/scalable/apps/org.cabinet.DesktopStar.svg" ]
verdict $? "the icons are under \$XDG_DATA_HOME/icons/hicolor"
[ "$(xdg-mime query default x-scheme-handler/deskstar)" = org.cabinet.DesktopStar.desktop ]
verdict $? "the desktop knows the game handles deskstar:"
xdg-open deskstar://level/3 >"$HOME/game.log" 2>&1 &
opener=$!
wait_for "Star Catcher: opened deskstar://level/3" "$HOME/game.log" 60
verdict $? "xdg-open deskstar://level/3 starts the archive's game with that URL"
game_pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.cabinet.DesktopStar 2>/dev/null |
  sed -n -E 's/^\(uint32 ([0-9]+),\)$/\1/p')
[ -n "$game_pid" ] && [ "$(readlink -f "/proc/$game_pid/exe")" = "$(readlink -f "$(dirname "$launcher")/lib/cabinet")" ]
verdict $? "the game runs the archive's own shell"
[ -n "$game_pid" ] && kill "$game_pid"
for _ in $(seq 100); do kill -0 "$opener" 2>/dev/null || break; sleep 0.1; done
kill "$opener" 2>/dev/null
sed 's/^/game: /' "$HOME/game.log" | head -n 20
[ -d "$data/org.cabinet.DesktopStar" ]
verdict $? "the game saved into the user's own data folder"
find "$data" -type f | grep -v "/org.cabinet.DesktopStar/" | sort >"$HOME/installed"
"$launcher" --uninstall-desktop
verdict $? "--uninstall-desktop succeeds"
left=$(find "$data" -mindepth 1 | grep -v "/org.cabinet.DesktopStar\(/\|$\)" | sort | tr '\n' ' ')
[ -z "$left" ]
verdict $? "--uninstall-desktop removes what --install-desktop wrote, the folders it made and the caches it left${left:+: $left}"
[ -z "$(xdg-mime query default x-scheme-handler/deskstar)" ]
verdict $? "the desktop forgets deskstar:"
[ -d "$data/org.cabinet.DesktopStar" ]
verdict $? "the saves stay"
STEPS
)
printf '%s\n' "$steps" >"$tmp/steps.sh"
chmod 755 "$tmp/steps.sh"
as_user=()
[ "$user" = nobody ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
"${as_user[@]}" "$runner" --no-verdict --timeout 120 -- bash "$tmp/steps.sh" "$tmp/home" "$tmp/my games"
