#!/usr/bin/env bash
# The game's sound streams carry its title and icon, as the sound server (a
# private PulseAudio, see null-sink.sh) lists them, once the page plays.
#   sound-title.sh TITLE ICON SHELL-COMMAND...
set -u
title=$1 icon=$2
shift 2
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"
if wait_line "SOUND PLAYING" 60; then
  inputs=$(pactl list sink-inputs)
  echo "$inputs" | grep -E 'application\.(name|icon_name)|media\.name' | sort | uniq -c | sed 's/^/sound: /' >&2
  # pactl shows quotes in values as \" .
  names=$(echo "$inputs" | sed -n 's/^\s*application\.name = "\(.*\)"$/\1/p' | sed 's/\\\(.\)/\1/g' | sort -u)
  icons=$(echo "$inputs" | sed -n 's/^\s*application\.icon_name = "\(.*\)"$/\1/p' | sort -u)
  if [ -n "$names" ] && [ "$names" = "$title" ]; then
    echo "CABINET-TEST PASS every sound stream is named by the game's title"
  else
    echo "CABINET-TEST FAIL every sound stream is named by the game's title: ${names:-no stream}"
  fi
  if [ -n "$icons" ] && [ "$icons" = "$icon" ]; then
    echo "CABINET-TEST PASS every sound stream carries the game's icon"
  else
    echo "CABINET-TEST FAIL every sound stream carries the game's icon: ${icons:-none}"
  fi
fi
end_shell
exit "$status"
