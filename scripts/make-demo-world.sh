#!/usr/bin/env bash
# Makes a demo world for the update program from the sample snippets in
# samples/: a small library of volumes, an update program with a release
# appended, and the release notes.
#
#   scripts/make-demo-world.sh BUILD_DIR WORLD_DIR
#
# WORLD_DIR is made afresh and holds:
#   LIB/ANSI.MRV, LIB/CRC.MRV   the library (three snippets)
#   RELEASE/RELEASE.MRV         the release: six chosen snippets, one of
#                               them already in the library, and 320
#                               generated ones for eight volumes, so that
#                               the walk's counter and gauge are seen moving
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
# The generated snippets: Pascal-like units of a few hundred bytes, 40 for
# each of eight volumes, the same every time.
generated="$world/RELEASE/generated"
python3 - "$generated" <<'PY'
import os, random, sys
out = sys.argv[1]
rng = random.Random(1995)
words = ("buffer count index value cursor window screen colour column row key string length pointer record "
         "header offset block file name path drive search pattern date time flag mode status port line speed "
         "timer clock vector stack heap memory word byte total sum sort swap tree node list queue").split()
volumes = ["DOS", "FILES", "MATH", "SCREEN", "KEYBOARD", "SORTING", "TIMING", "MISC"]
for v in volumes:
    os.makedirs(os.path.join(out, v), exist_ok=True)
    for i in range(1, 41):
        name = "".join(rng.choice(words).capitalize() for _ in range(2))
        lines = ["{ %s routine %d of the demo release }" % (v.title(), i), "", "program %s%d;" % (name, i), "",
                 "var"]
        for _ in range(rng.randint(2, 5)):
            lines.append("  %s : %s;" % (rng.choice(words), rng.choice(["Integer", "Word", "Byte", "String"])))
        lines += ["", "begin"]
        for _ in range(rng.randint(3, 12)):
            a, b = rng.choice(words), rng.choice(words)
            lines.append("  %s := %s + %d;" % (a, b, rng.randint(1, 99)))
        lines += ["  WriteLn('%s');" % name, "end.", ""]
        with open(os.path.join(out, v, "%s%04d.PAS" % (v[:4], i)), "w", newline="\r\n") as f:
            f.write("\n".join(lines))
PY
touch -d "1995-05-01 12:00:00" "$generated"/*/*.PAS
for v in DOS FILES MATH SCREEN KEYBOARD SORTING TIMING MISC; do
  "$m" add "$release" "$generated/$v"/*.PAS --title "Demo routine for $v.MRV" --author "Demo" \
    --volume-name "$v.MRV" >/dev/null
done
rm -rf "$generated"
"$m" pack "$release" -o "$world/MORVUPD" --updater "$build/morvupd" >/dev/null
cp "$root/samples/NEWFOR.311" "$world/NEWFOR.311"
