#!/usr/bin/env bash
# Installs the packed game with apt, plays it from the desktop's side, removes
# it, and checks that nothing of it is left. Needs root: skips (77) otherwise.
#   install.sh RUN-ENGINE-TEST CABINET-PACK GAME_DIR
set -u
if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing a package needs root (CI runs this as root on a throwaway machine)"
  exit 77
fi
for tool in apt-get dpkg xdg-open xdg-mime gdbus; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
exec "$1" --no-verdict --timeout 540 -- "$(dirname "$0")/install-steps.sh" "$2" "$3"
