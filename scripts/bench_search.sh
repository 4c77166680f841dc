#!/usr/bin/env bash
# Times `morv search` in the contents of the full-size world against
# `grep -ri` of the same word over the same library extracted to plain
# files, in one run, and prints the ratio of the best times.
#
#   scripts/bench_search.sh [BUILD_DIR] [ROUNDS]
#
# The world is made once in BUILD_DIR/bench-search/ by scripts/make_world.py
# (about 5,000 entries in 51 volumes, 6.5 MB of volumes) and extracted once
# with `morv extract` into plain/, a directory per volume. Each round runs
# both, for a word found in most entries and for one found in none (which
# makes the search decode every entry and grep read every file); both are
# timed from outside as whole processes, with their output thrown away.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-7}
morv=$(realpath "$build/morv")
work=$(realpath -m "$build/bench-search")
export MORV_DRIVES="C=/"
[ -x "$morv" ] || { echo "no $morv: build first" >&2; exit 1; }

world=$work/world
plain=$work/plain
[ -f "$world/world.json" ] || { echo "making the full-size world in $world"; scripts/make_world.py "$morv" "$world" >/dev/null; }
if [ ! -d "$plain" ]; then
  mkdir -p "$plain.tmp"
  for v in "$world"/library/*.MRV; do
    "$morv" extract "$v" -d "$plain.tmp/$(basename "$v" .MRV)" -q
  done
  mv "$plain.tmp" "$plain"
fi
entries=$(find "$plain" -type f | wc -l)
bytes=$(du -sb "$plain" | cut -f1)
volume_bytes=$(du -cb "$world"/library/*.MRV | tail -1 | cut -f1)
echo "library: $entries entries, $volume_bytes bytes of volumes, $bytes bytes extracted; $(nproc) cores"

now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

for word in buffer ZeroCountIndexSeek; do
  searches=() greps=()
  hits=$("$morv" search "$world/library" "$word" --content -q | wc -l)
  files=$(grep -ril -- "$word" "$plain" | wc -l || true)
  for ((i = 1; i <= rounds; i++)); do
    t0=$(now)
    "$morv" search "$world/library" "$word" --content >/dev/null
    t1=$(now)
    grep -ri -- "$word" "$plain" >/dev/null || true
    t2=$(now)
    searches+=("$(echo "$t1 - $t0" | bc -l)")
    greps+=("$(echo "$t2 - $t1" | bc -l)")
  done
  s=$(best "${searches[@]}")
  g=$(best "${greps[@]}")
  printf '"%s": morv search %.3f s (%d hits), grep -ri %.3f s (%d files): ratio %.2f (goal: at most 2), best of %d\n' \
    "$word" "$s" "$hits" "$g" "$files" "$(echo "$s / $g" | bc -l)" "$rounds"
done
