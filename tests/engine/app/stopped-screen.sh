#!/usr/bin/env bash
# A game stops for good (its page killed three times): its stopped-game
# screen must stay drawn when the player leaves full screen (Escape, when
# the game opened full screen), moves the focus (an arrow) and resizes the
# window (--resize), the window keeps the manifest's size (--size), and GTK
# says nothing about it. Right, Return ("Quit") end the shell with status 1.
#   stopped-screen.sh GRAB-WINDOW PICTURES-DIR [--size WxH] [--resize WxH] SHELL-COMMAND...
set -u
grab=$1 pictures=$2
shift 2
size="" resize=""
while :; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --resize) resize=$2; shift 2 ;;
    *) break ;;
  esac
done
command=()
for arg in "$@"; do [ "$arg" = --windowed ] || command+=("$arg"); done
. "$(dirname "$0")/shell-driver.sh"
start_shell "${command[@]}"
fail() { echo "CABINET-TEST FAIL $*"; }
pass() { echo "CABINET-TEST PASS $*"; }
. "$(dirname "$0")/page-killer.sh"
rm -rf "$pictures"; mkdir -p "$pictures"

# Two frames a moment apart: what the window shows once it has settled.
picture() {  # NAME: saves PICTURES-DIR/NAME.png
  sleep 1.5
  "$grab" "$(wait_window 30)" "$pictures/$1.png" || fail "no picture $1"
}
differ() { [ -s "$pictures/$1.png" ] && [ -s "$pictures/$2.png" ] && ! cmp -s "$pictures/$1.png" "$pictures/$2.png"; }
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

stopped="cabinet: the game's page ended (the web process crashed or was killed) 3 times"
reached=1
for n in 1 2 3; do
  wait_line "STOPPED-SCREEN LOAD $n" 30 || { fail "the game did not come back (load $n)"; reached=0; break; }
  kill_page || { reached=0; break; }
done
if [ "$reached" = 1 ] && wait_line "$stopped" 30 && wid=$(wait_window 30); then
  pass "the game stops"
  if fullscreen "$wid"; then
    picture full
    xdotool windowactivate --sync "$wid" key Escape
    if wait_fullscreen "$wid" no; then
      pass "Escape leaves full screen"
    else
      fail "Escape left full screen on"
    fi
  fi
  picture windowed
  [ -z "$size" ] || [ "$(size_of "$wid")" = "$size" ] && pass "the window keeps its size" ||
    fail "the window is $(size_of "$wid"), not $size"
  xdotool windowactivate --sync "$wid" key Right
  picture right
  differ windowed right && pass "an arrow moves the focus where it shows" ||
    fail "an arrow changed nothing on the screen"
  if [ -n "$resize" ]; then
    xdotool windowsize "$wid" "${resize%x*}" "${resize#*x}"
    for _ in $(seq 50); do [ "$(size_of "$wid")" = "$resize" ] && break; sleep 0.1; done
    picture resized
    xdotool key Left
    picture left
    differ resized left && pass "after a resize the screen is drawn and follows the arrows" ||
      fail "after a resize an arrow changed nothing on the screen"
  fi
  xdotool key Right Return
else
  fail "the game did not reach the stopped screen"
fi
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "Quit did not end the shell"; kill "$pid"; }
noise=$(grep -E 'Gtk-WARNING|Gtk-CRITICAL|Gdk-WARNING|Gdk-CRITICAL|gdk-frame-clock|without a current allocation' "$out")
if [ -n "$noise" ]; then
  fail "GTK complained ($(echo "$noise" | wc -l) lines), first:"
  echo "$noise" | head -n 5 | sed 's/^/  /'
else
  pass "GTK printed no warning"
fi
echo "CABINET-TEST DONE"
end_shell
exit "$status"
