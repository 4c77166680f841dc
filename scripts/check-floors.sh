#!/usr/bin/env bash
# Holds the source folders to their floors: a file may include headers of
# its own part or of a part on a lower floor, never one beside or above it;
# the parts without a screen never include a screen header; and no two files
# (a header and its .cpp counted as one) include each other in a circle.
#
# Parts and floors, lowest first:
#   1 host      platform/ files that talk to the host but not the terminal
#   2 screen    the rest of platform/: the screen kit, keys, speaker
#   2 text      ui/string_ops, ui/file_names: strings and file names
#   3 ui        the rest of ui/: screen services, windows, gauge, dialogs
#   3 files     files/
#   4 archive   archive/
#   5 settings, viewer, errors
#   6 app, tools
#   7 tools/morv: a program without a screen that drives the snippet merge
#     of app/ (morv apply) beside its volume commands; its view command alone
#     may include the viewer and the screen
# Prints every fault and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

host_files=" bios_clock cp437_unicode critical_section directory_listings directory_lock directory_stream dos_errors dos_files drive_configuration drive_map fault_injection file_handle printer_port printer_stream program_environment short_string "
# The one file of tools/morv that draws: the view command.
screen_commands=" tools/morv/view_command.cpp "

part_of() {  # path -> part name
  local path=$1 dir base
  dir=${path%%/*}
  base=$(basename "${path%.*}")
  case $dir in
    platform) if [[ $host_files == *" $base "* ]]; then echo host; else echo screen; fi ;;
    ui) case $base in string_ops|file_names) echo text ;; *) echo ui ;; esac ;;
    tools) case $path in tools/morv/*) echo morvtool ;; *) echo tools ;; esac ;;
    *) echo "$dir" ;;
  esac
}

floor_of() {
  case $1 in
    host) echo 1 ;; screen|text) echo 2 ;; ui|files) echo 3 ;; archive) echo 4 ;;
    settings|viewer|errors) echo 5 ;; app|tools) echo 6 ;; morvtool) echo 7 ;; *) echo 0 ;;
  esac
}

without_screen() { case $1 in host|text|files|archive|morvtool) return 0 ;; *) return 1 ;; esac; }
is_screen() { case $1 in screen|ui|viewer) return 0 ;; *) return 1 ;; esac; }

faults=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
  from_part=$(part_of "$file")
  from_floor=$(floor_of "$from_part")
  from_module=${file%.*}
  while IFS= read -r inc; do
    [ -n "$inc" ] || continue
    if [ -f "$inc" ]; then target=$inc
    elif [ -f "$(dirname "$file")/$inc" ]; then target="$(dirname "$file")/$inc"
    else continue
    fi
    to_part=$(part_of "$target")
    to_floor=$(floor_of "$to_part")
    to_module=${target%.*}
    [ "$to_module" != "$from_module" ] && echo "$from_module $to_module" >>"$edges"
    [ "$to_part" = "$from_part" ] && continue
    if [ "$to_floor" -ge "$from_floor" ]; then
      echo "floor: $file ($from_part, floor $from_floor) includes $inc ($to_part, floor $to_floor)"
      faults=$((faults + 1))
    elif without_screen "$from_part" && is_screen "$to_part" && [[ $screen_commands != *" $file "* ]]; then
      echo "screen: $file ($from_part has no screen) includes $inc ($to_part)"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find platform ui files archive settings viewer errors app tools -name '*.h' -o -name '*.cpp' | sort)

if ! loop=$(sort -u "$edges" | tsort 2>&1 >/dev/null); then
  echo "circle: $loop"
  faults=$((faults + 1))
fi

if [ "$faults" -gt 0 ]; then
  echo "check-floors: $faults fault(s)"
  exit 1
fi
echo "check-floors: every include stands on a lower floor; no circles"
