#!/bin/sh
# Starts the game, or joins the desktop (menu entry, icons, deep links) from
# where this folder is: --install-desktop, --uninstall-desktop.
here=$(dirname "$(readlink -f "$0")")
app_id={{APP_ID}}
# The XDG rules: a relative XDG_DATA_HOME is invalid and ignored.
case "${XDG_DATA_HOME:-}" in
  /*) data=$XDG_DATA_HOME ;;
  *) data=${HOME:-}/.local/share ;;
esac
say() { printf '%s: %s\n' "{{COMMAND}}" "$*" >&2; }
refresh() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$data/applications" 2>/dev/null
  else
    say "update-desktop-database is not installed: deep links may not reach the game"
  fi
}
newline='
'

# What --install-desktop writes: "SOURCE FINAL MODE" lines, SOURCE under
# share/ ("-" for the wrapper script), FINAL under $data.
planned() {
  (cd "$here/share" && find icons -type f | sort) | while IFS= read -r icon; do
    printf '%s\n' "share/$icon $data/$icon 644"
  done
  [ -n "$wrapper" ] && printf '%s\n' "- $wrapper 755"
  printf '%s\n' "share/applications/$app_id.desktop $data/applications/$app_id.desktop 644"
}

# Folders made by this run, newest first, and files written, so that a
# failed install leaves nothing behind.
made_dirs='' made_files=''
make_dir() {
  [ -d "$1" ] && return 0
  make_dir "$(dirname "$1")" || return 1
  mkdir "$1" || return 1
  made_dirs="$1$newline$made_dirs"
}
undo() {
  IFS=$newline
  for path in $made_files; do rm -f "$path"; done
  for path in $made_dirs; do rmdir "$path" 2>/dev/null; done
  unset IFS
  exit 1
}
# A fresh file beside FINAL (mktemp: O_EXCL, a name of its own), renamed
# over FINAL: a link planted at either is never written through.
put() {
  folder=$(dirname "$2")
  make_dir "$folder" || return 1
  temporary=$(mktemp "$folder/.$app_id.XXXXXX") || return 1
  made_files="$temporary$newline$made_files"
  if [ "$1" = - ]; then
    printf '#!/bin/sh\nexec %s "$@"\n' "'$(printf '%s' "$target" | sed "s/'/'\\\\''/g")'" >>"$temporary"
  elif [ "${1#share/applications/}" != "$1" ]; then
    sed "s|^Exec=.*|Exec=$exec_target %U|" "$here/$1" >>"$temporary"
  else
    cat "$here/$1" >>"$temporary"
  fi || return 1
  chmod "$3" "$temporary" && mv -fT "$temporary" "$2" || return 1
  [ -n "$4" ] && made_files="$2$newline$made_files"
  return 0
}

case "${1:-}" in
  --install-desktop)
    # Every check before the first write.
    set -f
    case "$here" in *"$newline"*) say "the folder's path holds a line break"; exit 2 ;; esac
    case "$data" in *"$newline"*) say "\$XDG_DATA_HOME holds a line break"; exit 2 ;; esac
    case "$data" in /*) ;; *) say "no home folder (\$HOME) to install into"; exit 2 ;; esac
    target="$here/{{COMMAND}}" wrapper=''
    case "$target" in
      *[!A-Za-z0-9/._+-]*)
        # Some xdg-open take Exec's first word up to a space, quotes or not:
        # the entry runs a one-line script at a plain path instead.
        wrapper="$data/cabinet/launchers/$app_id" ;;
    esac
    exec_target=${wrapper:-$target}
    case "$exec_target" in
      *[!A-Za-z0-9/._+-]*) say "$data holds characters a desktop entry cannot run"; exit 2 ;;
    esac
    plan=$(planned) || exit 1
    IFS=$newline
    for line in $plan; do
      final=${line#* } final=${final% *}
      if [ -L "$final" ]; then
        say "a link stands at $final: nothing is written through it; remove it and install again"
        exit 2
      elif [ -e "$final" ] && [ ! -f "$final" ]; then
        say "$final is no plain file: nothing is written"
        exit 2
      fi
    done
    for line in $plan; do
      unset IFS
      source=${line%% *} final=${line#* } mode=${line##* }
      final=${final% *}
      fresh=''
      [ -e "$final" ] || fresh=1
      put "$source" "$final" "$mode" "$fresh" || undo
      IFS=$newline
    done
    unset IFS
    refresh
    echo "$data/applications/$app_id.desktop"
    ;;
  --uninstall-desktop)
    (cd "$here/share" && find icons -type f) | while read -r icon; do rm -f "$data/$icon"; done
    rm -f "$data/applications/$app_id.desktop" "$data/cabinet/launchers/$app_id"
    rmdir "$data/cabinet/launchers" "$data/cabinet" 2>/dev/null
    refresh
    ;;
  # The shell prints the player's --help, naming this command and the game.
  *) exec "$here/lib/cabinet" --launcher {{COMMAND}} --launcher-desktop "$here/game" "$@" ;;
esac
