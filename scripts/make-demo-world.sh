#!/usr/bin/env bash
# Makes a demo world for the update program from the sample snippets in
# samples/: a small library of volumes, an update program with a release
# appended, and the release notes.
#
#   scripts/make-demo-world.sh BUILD_DIR WORLD_DIR
#
# WORLD_DIR is made afresh and holds:
#   LIB/ANSI.MRV, LIB/CRC.MRV   the library (three snippets)
#   RELEASE/RELEASE.MRV         the release: six snippets, one of them
#                               already in the library
#   MORVUPD                     BUILD_DIR/morvupd with the release appended
#   NEWFOR.311                  the release notes
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
world="$2"
m="$build/morv"
src="$root/samples/snippets"

rm -rf "$world"
mkdir -p "$world/LIB"
add() {  # add VOLUME FILE TITLE [more options]: one snippet by the Demo author
  local volume="$1" file="$2" title="$3"
  shift 3
  "$m" add "$volume" "$src/$file" --title "$title" --author "Demo" "$@" >/dev/null
}
add "$world/LIB/ANSI.MRV" ANSICOLR.PAS "Colours through ANSI"
add "$world/LIB/ANSI.MRV" ANSICURS.PAS "Cursor moves through ANSI"
add "$world/LIB/CRC.MRV" CRC16.PAS "CRC-16 of a buffer"

mkdir -p "$world/RELEASE"
release="$world/RELEASE/RELEASE.MRV"
title=(--volume-title "MORV FILES AFTER : 02/28/95")
add "$release" ANSIBLNK.PAS "Blinking text through ANSI" --volume-name ANSI.MRV "${title[@]}"
add "$release" ANSICURS.PAS "Cursor moves through ANSI" --volume-name ANSI.MRV
add "$release" CRC32.PAS "CRC-32 of a file" --volume-name CRC.MRV
add "$release" STRTRIM.PAS "Trim a string" --volume-name STRINGS.MRV
add "$release" STRPAD.PAS "Pad a string" --volume-name STRINGS.MRV
add "$release" DAYOWEEK.PAS "The day of the week" --volume-name DATETIME.MRV
"$m" pack "$release" -o "$world/MORVUPD" --updater "$build/morvupd" >/dev/null
cp "$root/samples/NEWFOR.311" "$world/NEWFOR.311"
