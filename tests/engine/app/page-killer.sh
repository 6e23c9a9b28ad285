# Sourced by the drivers that end the page's web process from outside, after
# shell-driver.sh (its $pid) and with a fail function.
#   kill_page   SIGKILL to the page's web process, as the kernel's OOM killer would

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
