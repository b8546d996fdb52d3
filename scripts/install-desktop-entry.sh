#!/usr/bin/env bash
# Installs the desktop entry and the icon for the user (XDG data home), so
# launchers, docks and sound menus find the program's name and picture.
# The entry's Exec names the program given as the argument. Files already
# in place with the same content are left alone.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$here/../resources/desktop"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
program="$(realpath "$1")"

# Copies $1 to $2 unless $2 already holds the same bytes.
install_if_changed() {
  if ! cmp -s "$1" "$2"; then
    mkdir -p "$(dirname "$2")"
    cp "$1" "$2.tmp.$$" && mv -f "$2.tmp.$$" "$2"
  fi
}

# Exec: the program's path quoted, with the characters the entry format
# reserves inside quotes escaped (each backslash twice: once for the
# quoting, once for the string value).
quoted="$(printf '%s' "$program" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g')"
entry="$(mktemp)"
trap 'rm -f "$entry"' EXIT
sed -e "s|^Exec=quorvel |Exec=\"$(printf '%s' "$quoted" | sed 's/[|&\\]/\\&/g')\" |" \
  "$source_dir/quorvel.desktop" >"$entry"
install_if_changed "$entry" "$data_home/applications/quorvel.desktop"

for icon in "$source_dir"/hicolor/*/apps/quorvel.png; do
  size="$(basename "$(dirname "$(dirname "$icon")")")"
  install_if_changed "$icon" "$data_home/icons/hicolor/$size/apps/quorvel.png"
done
