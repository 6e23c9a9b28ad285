#!/bin/sh
# Starts the game, or joins the desktop (menu entry, icons, deep links) from
# where this folder is: --install-desktop, --uninstall-desktop.
here=$(dirname "$(readlink -f "$0")")
app_id={{APP_ID}}
data=${XDG_DATA_HOME:-$HOME/.local/share}
refresh() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$data/applications" 2>/dev/null
  else
    echo "{{COMMAND}}: update-desktop-database is not installed: deep links may not reach the game" >&2
  fi
}
case "${1:-}" in
  --install-desktop)
    case "$here" in *"
"*) echo "{{COMMAND}}: the folder's path holds a line break" >&2; exit 2 ;; esac
    mkdir -p "$data/applications" || exit 1
    (cd "$here/share" && find icons -type f) | while read -r icon; do
      mkdir -p "$(dirname "$data/$icon")" && cp "$here/share/$icon" "$data/$icon" || exit 1
    done || exit 1
    target="$here/{{COMMAND}}"
    case "$target" in
      *[!A-Za-z0-9/._+-]*)
        # Some xdg-open take Exec's first word up to a space, quotes or not:
        # the entry runs a one-line script at a plain path instead.
        wrapper="$data/cabinet/launchers/$app_id"
        mkdir -p "$(dirname "$wrapper")" || exit 1
        printf '#!/bin/sh\nexec %s "$@"\n' "'$(printf '%s' "$target" | sed "s/'/'\\\\''/g")'" >"$wrapper" &&
          chmod 755 "$wrapper" || exit 1
        target=$wrapper ;;
    esac
    case "$target" in
      *[!A-Za-z0-9/._+-]*) echo "{{COMMAND}}: $data holds characters a desktop entry cannot run" >&2; exit 2 ;;
    esac
    entry="$data/applications/$app_id.desktop"
    sed "s|^Exec=.*|Exec=$target %U|" "$here/share/applications/$app_id.desktop" >"$entry.tmp" &&
      mv "$entry.tmp" "$entry" || exit 1
    refresh
    echo "$entry"
    ;;
  --uninstall-desktop)
    (cd "$here/share" && find icons -type f) | while read -r icon; do rm -f "$data/$icon"; done
    rm -f "$data/applications/$app_id.desktop" "$data/cabinet/launchers/$app_id"
    rmdir "$data/cabinet/launchers" "$data/cabinet" 2>/dev/null
    refresh
    ;;
  *) exec "$here/lib/cabinet" "$here/game" "$@" ;;
esac
