#!/usr/bin/env bash
# Installs the desktop entry and the icon for the user (XDG data home), so
# launchers, docks and sound menus find the program's name and picture.
# The entry's Exec names the program given as the argument. Files already
# in place with the same content are left alone. Runs on every ./run.sh, so
# it starts as few processes as it can when nothing changed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$here/../resources/desktop"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
program="$(realpath "$1")"

# Writes $2 to the file $1 through a temporary file beside it.
write_file() {
  mkdir -p "${1%/*}"
  printf '%s' "$2" >"$1.tmp.$$" && mv -f "$1.tmp.$$" "$1"
}

# Exec: the program's path quoted, with the characters the entry format
# reserves inside quotes escaped (each backslash twice: once for the
# quoting, once for the string value).
quoted=${program//\\/\\\\\\\\}
quoted=${quoted//\"/\\\\\"}
quoted=${quoted//\$/\\\\\$}
quoted=${quoted//\`/\\\\\`}
entry=""
while IFS= read -r line || [ -n "$line" ]; do
  [[ $line == "Exec=quorvel "* ]] && line="Exec=\"$quoted\" ${line#Exec=quorvel }"
  entry+="$line"$'\n'
done <"$source_dir/quorvel.desktop"
installed_entry="$data_home/applications/quorvel.desktop"
installed=""
if [ -f "$installed_entry" ]; then
  installed="$(<"$installed_entry")"$'\n'
fi
[ "$installed" = "$entry" ] || write_file "$installed_entry" "$entry"

# The icons: one comparison of the two trees; the user's other icons there
# are none of our business.
if [ -d "$data_home/icons/hicolor" ]; then
  differences="$(diff -rq "$source_dir/hicolor" "$data_home/icons/hicolor" 2>&1 || true)"
  ours=0
  while IFS= read -r line; do
    [[ -z $line || $line == "Only in $data_home/icons/hicolor"* ]] || ours=1
  done <<<"$differences"
  [ "$ours" = 1 ] || exit 0
fi
for icon in "$source_dir"/hicolor/*/apps/quorvel.png; do
  size=${icon%/apps/quorvel.png}
  size=${size##*/}
  target="$data_home/icons/hicolor/$size/apps/quorvel.png"
  if ! cmp -s "$icon" "$target"; then
    mkdir -p "${target%/*}"
    cp "$icon" "$target.tmp.$$" && mv -f "$target.tmp.$$" "$target"
  fi
done
