#!/usr/bin/env bash
# Checks the window's identity from outside (class, title, icon, fixed size),
# then presses F11 and clicks when its page asks for it.
#   window.sh APP-ID TITLE SHELL-COMMAND...
set -u
app_id=$1 title=$2
shift 2
. "$(dirname "$0")/shell-driver.sh"
start_shell "$@"

check() {  # NAME COMMAND...: a verdict line for the test's output
  if "${@:2}"; then echo "CABINET-TEST PASS $1"; else echo "CABINET-TEST FAIL $1"; fi
}

if wait_line "CABINET-TEST PASS the window has" 30; then
  wid=$(wait_window 30)
  props=$(xprop -id "$wid" WM_CLASS _NET_WM_NAME WM_NORMAL_HINTS _NET_WM_ICON 2>&1 | head -c 4000)
  echo "$props" | sed 's/^/window: /' | head -n 12 >&2
  check "the window's class is the app id" grep -q "WM_CLASS(STRING) = \"$app_id\"" <<<"$props"
  check "the window's title is the manifest's" grep -qF "_NET_WM_NAME(UTF8_STRING) = \"$title\"" <<<"$props"
  check "the window carries an icon" grep -q "_NET_WM_ICON(CARDINAL) = " <<<"$props"
  check "a window that is not resizable has one size" \
    grep -q "minimum size: 800 by 600" <<<"$props"
  grep -q "maximum size: 800 by 600" <<<"$props" || echo "CABINET-TEST FAIL no maximum size"
  check "an unknown manifest key is named on standard error" \
    grep -q 'cabinet: cabinet.json: unknown key "notAKey" (ignored)' "$out"
fi
pressed=0 clicked=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$(grep -c "^WINDOW F11" "$out")" -gt "$pressed" ]; then
    pressed=$((pressed + 1))
    xdotool windowactivate --sync "$wid" key F11
  fi
  if [ "$(grep -c "^WINDOW CLICK" "$out")" -gt "$clicked" ]; then
    clicked=$((clicked + 1))
    xdotool mousemove --window "$wid" 100 100 click 1
  fi
  sleep 0.1
done
end_shell
exit "$status"
