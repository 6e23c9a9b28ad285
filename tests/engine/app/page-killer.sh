# Sourced by the drivers that end the page's web process from outside, after
# shell-driver.sh (its $pid) and with a fail function.
#   kill_page   SIGKILL to the page's web process, as the kernel's OOM killer would

# The shell's web processes: its descendants named WebKitWebProcess.
web_processes() {
  local parents=" $pid " found=1
  while [ "$found" = 1 ]; do
    found=0
    while read -r child parent; do
      if [[ "$parents" == *" $parent "* && "$parents" != *" $child "* ]]; then
        parents+="$child "
        found=1
      fi
    done < <(ps -e -o pid=,ppid=)
  done
  for p in $parents; do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = WebKitWebProces ] && echo "$p"
  done
}

# The page's own process is the newest: the older one is the engine's spare,
# whose end the page never sees.
kill_page() {
  local victim
  victim=$(for p in $(web_processes); do
             echo "$(awk '{print $22}' "/proc/$p/stat" 2>/dev/null) $p"
           done | sort -n | tail -n1 | cut -d' ' -f2)
  [ -n "$victim" ] || { fail "no web process to kill"; return 1; }
  kill -KILL "$victim"
}
