#!/usr/bin/env bash
# The steps of install.sh, under a private display and session bus.
#   install-steps.sh CABINET-PACK GAME_DIR
set -u
pack=$1 game=$2
tmp=$(mktemp -d)
verdict() { if [ "$1" = 0 ]; then echo "CABINET-TEST PASS $2"; else echo "CABINET-TEST FAIL $2"; fi; return "$1"; }
wait_for() {  # TEXT FILE SECONDS
  for _ in $(seq $(($3 * 10))); do grep -qF "$1" "$2" && return 0; sleep 0.1; done
  return 1
}
# The desktop's own folders only: no user settings pick another handler.
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_DIRS=/usr/share
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

"$pack" "$game" "$tmp/out" >/dev/null
deb=$(ls "$tmp"/out/*.deb)
pkg=$(dpkg-deb -f "$deb" Package)
app_id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["appId"])' "$game/cabinet.json")
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  dpkg -s "$pkg" >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$pkg" >/dev/null 2>&1
  rm -rf "$tmp"
}
trap cleanup EXIT
# A run that was cut short may have left it installed.
dpkg -s "$pkg" >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$pkg" >/dev/null

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$tmp/apt.log" 2>&1
verdict $? "apt-get installs the package" || cat "$tmp/apt.log"
dpkg -L "$pkg" >"$tmp/files"

launcher=$(dpkg -L "$pkg" | grep '^/usr/games/.' | head -n1)
[ "$launcher" = /usr/games/star-catcher ] && ! dpkg -L "$pkg" | grep -q '^/usr/bin/.'
verdict $? "the launcher is /usr/games/star-catcher, as Debian installs games"
grep -qx "Exec=$launcher %U" "/usr/share/applications/$app_id.desktop"
verdict $? "the desktop entry runs the launcher by its full path"
# A player's PATH has /usr/games (root's has not).
PATH=$PATH:/usr/games
[ "$(command -v "$(basename "$launcher")")" = "$launcher" ]
verdict $? "the launcher is on a player's PATH"
"$(basename "$launcher")" --screenshot "$tmp/shot.png" >"$tmp/shot.log" 2>&1
[ $? = 0 ] && [ "$(head -c 4 "$tmp/shot.png" | od -An -c | tr -d ' ')" = "211PNG" ]
verdict $? "the launcher starts the game (--screenshot)" || cat "$tmp/shot.log"

[ "$(xdg-mime query default x-scheme-handler/starcatcher)" = "$app_id.desktop" ]
verdict $? "the desktop knows the game handles starcatcher:"

xdg-open starcatcher://level/3 >"$tmp/game.log" 2>&1 &
opener=$!
wait_for "Star Catcher: opened starcatcher://level/3" "$tmp/game.log" 60
verdict $? "xdg-open starcatcher://level/3 starts the game with that URL"
game_pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID "$app_id" 2>/dev/null |
  sed -n -E 's/^\(uint32 ([0-9]+),\)$/\1/p')
[ -n "$game_pid" ] && grep -q "/usr/lib/$pkg/web-extensions/" /proc/[0-9]*/maps 2>/dev/null &&
  grep -q "/usr/lib/$pkg/libs/libsimdjson" "/proc/$game_pid/maps"
verdict $? "the game runs the package's own shell, web-process extension and simdjson"

timeout 30 xdg-open starcatcher://level/4 >"$tmp/second.log" 2>&1
second=$?
wait_for "Star Catcher: opened starcatcher://level/4" "$tmp/game.log" 30
verdict $? "a second xdg-open reaches the running game"
[ "$second" = 0 ] && ! grep -q "opened" "$tmp/second.log"
verdict $? "the second launch hands over and ends"
! grep -q "CABINET-TEST\|PROBE" "$tmp/game.log"
verdict $? "the installed game prints no test hooks"
sed 's/^/game: /' "$tmp/game.log"

[ -n "$game_pid" ] && kill "$game_pid"
for _ in $(seq 100); do kill -0 "$opener" 2>/dev/null || break; sleep 0.1; done
kill "$opener" 2>/dev/null
game_pid=""

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$pkg" >"$tmp/apt.log" 2>&1
verdict $? "apt-get removes the package" || cat "$tmp/apt.log"
left=$(while read -r f; do
  case "$f" in
    /usr/lib/"$pkg"*|/usr/share/"$pkg"*|/usr/share/doc/"$pkg"*) [ -e "$f" ] && echo "$f" ;;
    *) [ -e "$f" ] && [ ! -d "$f" ] && echo "$f" ;;
  esac
done <"$tmp/files")
[ -z "$left" ]
verdict $? "nothing of the package is left${left:+: $left}"
grep -rqs "x-scheme-handler/starcatcher=$app_id" /usr/share/applications/mimeinfo.cache
verdict $((! $?)) "the desktop forgets the URL scheme"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$pkg" >/dev/null 2>&1
exit 0
