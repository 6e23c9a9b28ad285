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
  if [ ! -d "$data/applications" ]; then
    :
  elif command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$data/applications" 2>/dev/null
    # A cache of no link handler is what no cache says: none is left behind.
    if [ "$(cat "$data/applications/mimeinfo.cache" 2>/dev/null)" = "[MIME Cache]" ]; then
      rm -f "$data/applications/mimeinfo.cache"
    fi
  else
    say "update-desktop-database is not installed: deep links may not reach the game"
  fi
  # Only a cache that is there can be stale; GTK reads the folders without one.
  if [ -f "$data/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
    gtk-update-icon-cache -q -t -f "$data/icons/hicolor" 2>/dev/null
  fi
}
# The folders installs made, for --uninstall-desktop to remove once empty:
# one path a line, kept across installs.
record=$data/cabinet/installed/$app_id
remember_folders() {
  folders_made=$made_dirs made_dirs=''
  make_dir "$(dirname "$record")" || return 0
  temporary=$(mktemp "$(dirname "$record")/.$app_id.XXXXXX") || return 0
  { [ -f "$record" ] && [ ! -L "$record" ] && cat "$record"; printf '%s' "$made_dirs$folders_made"; } |
    awk 'NF && !seen[$0]++' >"$temporary" && mv -fT "$temporary" "$record" || rm -f "$temporary"
}
# Removes FOLDER and each folder above it, up to $data, while they are empty.
prune() {
  folder=$1
  while [ "${folder#"$data"/}" != "$folder" ] && rmdir "$folder" 2>/dev/null; do
    folder=$(dirname "$folder")
  done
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
    remember_folders
    echo "$data/applications/$app_id.desktop"
    ;;
  --uninstall-desktop)
    set -f
    IFS=$newline
    written=$( (cd "$here/share" && find icons -type f) | while IFS= read -r icon; do
        printf '%s\n' "$data/$icon"
      done
      printf '%s\n' "$data/applications/$app_id.desktop" "$data/cabinet/launchers/$app_id")
    for path in $written; do rm -f "$path"; done
    unset IFS
    refresh
    # The folders those files were in, once empty, and those the installs
    # made ($data and above it included), deepest first.
    made=''
    if [ -f "$record" ] && [ ! -L "$record" ]; then made=$(cat "$record"); fi
    rm -f "$record"
    IFS=$newline
    for path in $written "$record"; do prune "$(dirname "$path")"; done
    for path in $(printf '%s\n' "$made" | awk '{ print length($0) " " $0 }' | sort -rn | cut -d' ' -f2-); do
      # Only $data, what is under it, or a folder above it: what an install makes.
      case "$path" in "$data" | "$data"/*) rmdir "$path" 2>/dev/null ;; /*)
        [ "${data#"$path"/}" != "$data" ] && rmdir "$path" 2>/dev/null ;;
      esac
    done
    unset IFS
    ;;
  # The shell prints the player's --help, naming this command and the game.
  *) exec "$here/lib/cabinet" --launcher {{COMMAND}} --launcher-desktop "$here/game" "$@" ;;
esac
