# Sourced by the drivers that act on a running shell from outside.
#   start_shell SHELL-COMMAND...   starts it in the background: $pid, output in $out
#   wait_line TEXT SECONDS         waits for a line of its output starting with TEXT
#   shell_window                   the id of its visible window
#   wait_window SECONDS            that id, once the window manager shows it
#   end_shell                      waits for it, prints its output; status in $status
#   web_processes                  its live web processes, one pid a line
#   click_to_end                   clicks its window, which a test page takes as "end now"

start_shell() {
  out=$(mktemp)
  "$@" >"$out" 2>&1 &
  pid=$!
}

wait_line() {
  for _ in $(seq $(($2 * 10))); do
    grep -q "^$1" "$out" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

shell_window() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1; }

# A loaded machine can leave the window unmapped for a moment (while the
# window manager takes it in or out of full screen): ask again until it shows.
wait_window() {
  local wid
  for _ in $(seq $(($1 * 10))); do
    wid=$(shell_window)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Whether the window manager has window WID full screen; waiting for yes or no.
fullscreen() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }
wait_fullscreen() {  # WID yes|no
  for _ in $(seq 100); do
    if fullscreen "$1"; then [ "$2" = yes ] && return 0; else [ "$2" = no ] && return 0; fi
    sleep 0.1
  done
  return 1
}

end_shell() {
  wait "$pid"
  status=$?
  cat "$out"
  rm -f "$out"
}

# Each live process as "pid start session group parent name", zombies left
# out.
processes() {
  local dir stat rest name
  for dir in /proc/[0-9]*; do
    read -r stat 2>/dev/null <"$dir/stat" || continue
    name=${stat#*(}
    name=${name%)*}
    read -ra rest <<<"${stat##*) }"
    [ "${rest[0]}" = Z ] && continue
    # Fields after the name: state ppid pgrp session ... starttime (the 20th).
    echo "${dir#/proc/} ${rest[19]} ${rest[3]} ${rest[2]} ${rest[1]} ${name// /_}"
  done
}

# Its descendants named WebKitWebProcess (the sandbox stands between them),
# zombies left out.
web_processes() {
  local -A parent=()
  local -a web=()
  local p start session group up name
  while read -r p start session group up name; do
    parent[$p]=$up
    [ "$name" = WebKitWebProces ] && web+=("$p")
  done < <(processes)
  local q depth
  for p in "${web[@]}"; do
    q=$p
    for depth in 1 2 3 4 5 6 7 8; do
      q=${parent[$q]:-}
      [ -z "$q" ] && break
      if [ "$q" = "$pid" ]; then echo "$p"; break; fi
    done
  done
}

click_to_end() {
  local wid
  for _ in $(seq 50); do
    wid=$(shell_window)
    [ -n "$wid" ] && xdotool mousemove --window "$wid" 200 200 click 1 && return 0
    sleep 0.1
  done
  return 1
}
