#!/usr/bin/env bash
# Builds the programs and runs what exists of the main job on a demo library.
# The update run itself (build/morvupd) is not built yet; meanwhile this makes
# a demo library and a packed release with the volume tool, lists and tests
# them, merges the release into a copy of the library (morv apply), and, in a
# terminal, shows the screen demo that draws the update run's
# windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The same configuration of build/ as scripts/test.sh, so switching between
# the two commands rebuilds nothing.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)"

demo=build/demo-library
rm -rf "$demo" && mkdir -p "$demo/LIB" "$demo/src"
snippet() {  # snippet FILE TITLE: a small Pascal text ending with the end mark
  printf 'PROGRAM Demo; { %s }\r\nBEGIN\r\n  WriteLn(%s);\r\nEND.\r\n\x1a' "$2" "'$2'" > "$demo/src/$1"
}
snippet 0001.PAS "Colours through ANSI"
snippet 0002.PAS "Cursor moves"
snippet 0003.PAS "CRC-16 of a buffer"
snippet 0004.PAS "Trim a string"
snippet 0005.PAS "Blinking text"

m=build/morv
$m add "$demo/LIB/ANSI.MRV" "$demo/src/0001.PAS" "$demo/src/0002.PAS" --title "ANSI snippets" --author "Demo"
$m add "$demo/LIB/CRC.MRV" "$demo/src/0003.PAS" --title "CRC-16 of a buffer" --author "Demo"
# The release: one volume whose entries name the volumes they belong to.
$m add "$demo/RELEASE.MRV" "$demo/src/0004.PAS" --volume-name STRINGS.MRV --title "Trim a string" \
  --volume-title "MORV FILES AFTER : 02/28/95"
$m add "$demo/RELEASE.MRV" "$demo/src/0005.PAS" --volume-name ANSI.MRV --title "Blinking text"
$m pack "$demo/RELEASE.MRV" -o "$demo/MORVUPD"
for v in "$demo"/LIB/*.MRV "$demo/RELEASE.MRV"; do
  $m list "$v"
done
$m test "$demo"/LIB/*.MRV "$demo/RELEASE.MRV"
# The merge an update run makes, without its screen, on a copy of the library.
cp -r "$demo/LIB" "$demo/MERGED"
$m apply "$demo/RELEASE.MRV" "$demo/MERGED"
$m test "$demo"/MERGED/*.MRV
echo "demo library: $demo/LIB; packed release: $demo/MORVUPD; merged by morv apply: $demo/MERGED"

if [ -x build/morvscreen ] && [ -t 0 ] && [ -t 1 ]; then
  build/morvscreen
fi
