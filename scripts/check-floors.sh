#!/usr/bin/env bash
# Holds the source folders to their floors, as the Layout table of README.md
# writes them (floor, folder, library, screen, what it holds): a file may
# include headers of its own folder, of a folder on a lower floor, or of a
# folder in a row above its own on the same floor; a folder without a screen
# never includes one with a screen (of tools/morv/ only its view and browse
# commands may); and no two files (a header and its .cpp counted as one) include each
# other in a circle. Prints every fault and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

# The files of a folder without a screen that may draw: morv's screen
# commands, view and browse.
screen_commands=" tools/morv/view_command.cpp tools/morv/browse_command.cpp "

folders=()  # in the order of the table
declare -A floor_of rank_of screen_of
rank=0
while IFS='|' read -r _ floor folder _ screen _; do
  floor=$(echo "$floor" | tr -d ' ')
  folder=$(echo "$folder" | tr -d ' `')
  screen=$(echo "$screen" | tr -d ' ')
  [[ $floor =~ ^[0-9]+$ && -n $folder ]] || continue
  folder=${folder%/}
  folders+=("$folder")
  floor_of[$folder]=$floor
  rank_of[$folder]=$rank
  screen_of[$folder]=$screen
  rank=$((rank + 1))
done < <(sed -n '/^## Layout/,/^## /p' README.md | grep '^|')

if [ ${#folders[@]} -eq 0 ]; then
  echo "check-floors: README.md has no Layout table of floors"
  exit 1
fi

# The folder of the table that holds a path: the longest that prefixes it.
folder_of() {
  local path=$1 best="" f
  for f in "${folders[@]}"; do
    if [[ $path == "$f/"* && ${#f} -gt ${#best} ]]; then best=$f; fi
  done
  echo "$best"
}

faults=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

roots=()
for f in "${folders[@]}"; do roots+=("${f%%/*}"); done
mapfile -t roots < <(printf '%s\n' "${roots[@]}" | sort -u)

while IFS= read -r file; do
  from=$(folder_of "$file")
  if [ -z "$from" ]; then
    echo "floor: $file stands in no folder of the Layout table"
    faults=$((faults + 1))
    continue
  fi
  from_module=${file%.*}
  while IFS= read -r inc; do
    [ -n "$inc" ] || continue
    if [ -f "$inc" ]; then target=$inc
    elif [ -f "$(dirname "$file")/$inc" ]; then target="$(dirname "$file")/$inc"
    else continue
    fi
    to=$(folder_of "$target")
    [ -n "$to" ] || continue
    to_module=${target%.*}
    [ "$to_module" != "$from_module" ] && echo "$from_module $to_module" >>"$edges"
    [ "$to" = "$from" ] && continue
    if [ "${floor_of[$to]}" -gt "${floor_of[$from]}" ] ||
       { [ "${floor_of[$to]}" -eq "${floor_of[$from]}" ] && [ "${rank_of[$to]}" -gt "${rank_of[$from]}" ]; }; then
      echo "floor: $file ($from, floor ${floor_of[$from]}) includes $inc ($to, floor ${floor_of[$to]}, not below it)"
      faults=$((faults + 1))
    elif [ "${screen_of[$from]}" = no ] && [ "${screen_of[$to]}" != no ] && [[ $screen_commands != *" $file "* ]]; then
      echo "screen: $file ($from has no screen) includes $inc ($to)"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "${roots[@]}" -name '*.h' -o -name '*.cpp' | sort)

if ! loop=$(sort -u "$edges" | tsort 2>&1 >/dev/null); then
  echo "circle: $loop"
  faults=$((faults + 1))
fi

if [ "$faults" -gt 0 ]; then
  echo "check-floors: $faults fault(s)"
  exit 1
fi
echo "check-floors: every include stands on a lower floor; no circles"
