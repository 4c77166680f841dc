#!/usr/bin/env bash
# Times the snippet merge (`morv apply`) on two worlds, each against a plain
# writer of the same files on the same disk, and says where the merge's time
# goes.
#
#   scripts/bench_merge.sh [BUILD_DIR] [ROUNDS]
#
# The worlds are made once in BUILD_DIR/bench-merge/ by scripts/make_world.py:
# the full-size world (a library of about 5,000 entries in 51 volumes, a
# release of 282 entries) and the same library with a release of 4,000
# entries. Each round copies the library afresh and flushes it, then times
# `morv apply` (which holds the library's lock, rebuilds every volume that
# changes and commits them all, flushed, before it ends); then, on another
# fresh copy, the plain writer (build/bench/replace_writer) writes exactly the
# volumes the merge changed, with their new bytes: each written under a
# temporary name, flushed and renamed over its name, then one directory
# flush. Both are timed from outside, as whole processes. The ratio of the two is the merge's cost over the disk work its
# result needs at the least. `cp -r` + `sync` of the whole library is shown
# too.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-5}
morv=$(realpath "$build/morv")
writer=$(realpath "$build/bench/replace_writer")
work=$(realpath -m "$build/bench-merge")
export MORV_DRIVES="C=/"

[ -x "$morv" ] && [ -x "$writer" ] || { echo "no $morv or $writer: build first" >&2; exit 1; }

now() { date +%s.%N; }
less_than() { (($(echo "$1 < $2" | bc -l))); }

# fresh DIR WORLD: a fresh copy of WORLD's library in DIR/library, flushed.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  cp -r "$2/library" "$1/library"
  sync
}

bench_world() {
  local name=$1 world=$2 goal=$3
  local best_apply="" best_write="" best_copy="" timing="" changed=()
  # The undisturbed result, and which volumes the merge changes.
  fresh "$work/result" "$world"
  "$morv" apply "$world/MORV9505.DDD" "$work/result/library" >/dev/null
  for f in "$work/result/library"/*; do
    b=$(basename "$f")
    cmp -s "$f" "$world/library/$b" 2>/dev/null || changed+=("$b")
  done
  for ((i = 1; i <= rounds; i++)); do
    fresh "$work/run" "$world"
    t0=$(now)
    "$morv" apply "$world/MORV9505.DDD" "$work/run/library" --timing >"$work/apply.out" 2>"$work/apply.err"
    t1=$(now)
    a=$(echo "$t1 - $t0" | bc -l)
    timing=$(grep '^time:' "$work/apply.err")
    fresh "$work/run" "$world"
    # Both programs are timed alike, from outside: start, work, end.
    t0=$(now)
    "$writer" "$work/result/library" "$work/run/library" "${changed[@]}" >/dev/null
    t1=$(now)
    w=$(echo "$t1 - $t0" | bc -l)
    rm -rf "$work/copy"
    sync
    t2=$(now)
    cp -r "$world/library" "$work/copy"
    sync
    t3=$(now)
    c=$(echo "$t3 - $t2" | bc -l)
    printf '  round %d: morv apply %.3f s, the plain writer %.3f s, cp -r + sync %.3f s\n' "$i" "$a" "$w" "$c"
    if [ -z "$best_apply" ] || less_than "$a" "$best_apply"; then best_apply=$a; fi
    if [ -z "$best_write" ] || less_than "$w" "$best_write"; then best_write=$w; fi
    if [ -z "$best_copy" ] || less_than "$c" "$best_copy"; then best_copy=$c; fi
  done
  local written
  written=$(cd "$work/result/library" && du -cb "${changed[@]}" | tail -1 | cut -f1)
  echo "  $(tail -1 "$work/apply.out")"
  printf '  %s: %d volumes changed, %d bytes written\n' "$name" "${#changed[@]}" "$written"
  printf '  best of %d: morv apply %.3f s, the plain writer %.3f s: ratio %.2f (goal: at most %s); cp -r + sync %.3f s\n' \
    "$rounds" "$best_apply" "$best_write" "$(echo "$best_apply / $best_write" | bc -l)" "$goal" "$best_copy"
  echo "  where the merge's time went (last round):"
  echo "$timing" | sed 's/^time: /    /; s/, /\n    /g'
}

full=$work/world
big=$work/world4000
[ -f "$full/world.json" ] || { echo "making the full-size world in $full"; scripts/make_world.py "$morv" "$full" >/dev/null; }
[ -f "$big/world.json" ] || {
  echo "making the world with a 4,000-entry release in $big"
  scripts/make_world.py "$morv" "$big" --release-entries 4000 >/dev/null
}

echo "the full-size world (release of 282 entries):"
bench_world "full-size world" "$full" 1.3
echo
echo "the world with a release of 4,000 entries:"
bench_world "4,000-entry release" "$big" 2

if command -v strace >/dev/null; then
  fresh "$work/run" "$full"
  strace -f -c -o "$work/strace.txt" -e trace=fsync,fdatasync,read,write,rename,renameat2,unlink,openat,flock \
    "$morv" apply "$full/MORV9505.DDD" "$work/run/library" >/dev/null
  echo
  echo "system calls of one merge of the full-size world (under strace, which slows it):"
  awk '$NF ~ /^(fsync|fdatasync|read|write|rename|renameat2|unlink|openat|flock)$/ {
         printf "  %-10s %6d calls %9.3f s\n", $NF, $4, $2 }' "$work/strace.txt"
fi
