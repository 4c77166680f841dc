#!/usr/bin/env bash
# Times the snippet merge on the full-size world against a flushed copy of
# the same library on the same disk, and says where the merge's time goes.
#
#   scripts/bench_merge.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR (default build) holds morv; the world is made once in
# BUILD_DIR/bench-merge/world by scripts/make_world.py. Each round copies the
# library afresh, flushes, then times `morv apply` (which flushes the
# library's directory before it ends) and `cp -r` of the library followed by
# `sync`. A last run under strace counts the flushes and the time in them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
morv=$(realpath "$build/morv")
work=$(realpath -m "$build/bench-merge")
world=$work/world
export MORV_DRIVES="C=/"

[ -x "$morv" ] || { echo "no $morv: build first" >&2; exit 1; }
if [ ! -f "$world/world.json" ]; then
  echo "making the world in $world"
  scripts/make_world.py "$morv" "$world"
fi

now() { date +%s.%N; }
# A fresh copy of the library for one merge, flushed to disk.
fresh_run() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -r "$world/library" "$work/run/library"
  sync
}
best_apply=""
best_copy=""
timing=""
for ((i = 1; i <= rounds; i++)); do
  rm -rf "$work/copy"
  fresh_run
  t0=$(now)
  "$morv" apply "$world/MORV9505.DDD" "$work/run/library" --timing >"$work/apply.out" 2>"$work/apply.err"
  t1=$(now)
  timing=$(grep '^time:' "$work/apply.err")
  sync
  t2=$(now)
  cp -r "$world/library" "$work/copy"
  sync
  t3=$(now)
  a=$(echo "$t1 - $t0" | bc -l)
  c=$(echo "$t3 - $t2" | bc -l)
  printf 'round %d: morv apply %.3f s, cp -r + sync %.3f s\n' "$i" "$a" "$c"
  if [ -z "$best_apply" ] || (($(echo "$a < $best_apply" | bc -l))); then best_apply=$a; fi
  if [ -z "$best_copy" ] || (($(echo "$c < $best_copy" | bc -l))); then best_copy=$c; fi
done

lib_bytes=$(du -sb "$world/library" | cut -f1)
rel_bytes=$(stat -c %s "$world/MORV9505.DDD")
echo
echo "world: library $(ls "$world/library" | wc -l) volumes, $lib_bytes bytes; release $rel_bytes bytes"
tail -1 "$work/apply.out"
printf 'best of %d: morv apply %.3f s, cp -r + sync %.3f s, ratio %.2f (goal: at most 10)\n' \
  "$rounds" "$best_apply" "$best_copy" "$(echo "$best_apply / $best_copy" | bc -l)"

# Where the time goes. Flushes: the same merge with fsync made a no-op (a
# measuring aid only, preloaded into this one run). Compressing: every
# snippet of the release packed once into a fresh volume (one rebuild).
echo
echo "where the merge's time goes (best round: $(printf '%.3f' "$best_apply") s):"
if command -v cc >/dev/null; then
  printf 'int fsync(int fd) { (void)fd; return 0; }\nint fdatasync(int fd) { (void)fd; return 0; }\n' >"$work/nofsync.c"
  cc -shared -fPIC -o "$work/nofsync.so" "$work/nofsync.c"
  best_nf=""
  for ((i = 1; i <= rounds; i++)); do
    fresh_run
    t0=$(now)
    LD_PRELOAD="$work/nofsync.so" "$morv" apply "$world/MORV9505.DDD" "$work/run/library" >/dev/null
    t1=$(now)
    n=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best_nf" ] || (($(echo "$n < $best_nf" | bc -l))); then best_nf=$n; fi
  done
  printf '  flushes (fsync)             %.3f s  (the merge without them: %.3f s)\n' \
    "$(echo "$best_apply - $best_nf" | bc -l)" "$best_nf"
fi
rm -rf "$work/snippets" "$work/packed.mrv"
mkdir -p "$work/snippets"
"$morv" extract "$world/MORV9505.DDD" -d "$work/snippets" >/dev/null
t0=$(now)
"$morv" add "$work/packed.mrv" "$work/snippets"/* >/dev/null
t1=$(now)
printf '  compressing all %d snippets %.3f s  (one add of them all to a fresh volume, on one thread;\n    the merge packs its snippets on worker threads while it walks)\n' \
  "$(ls "$work/snippets" | wc -l)" "$(echo "$t1 - $t0" | bc -l)"
echo "  presence tests, extraction (decoding from the data file) and rebuilds as the merge measured them:"
echo "$timing" | sed 's/^time: /    /'

if command -v strace >/dev/null; then
  fresh_run
  strace -f -c -o "$work/strace.txt" -e trace=fsync,fdatasync,read,write,pread64,pwrite64,renameat2,rename,unlink,openat,newfstatat,access,getdents64 \
    "$morv" apply "$world/MORV9505.DDD" "$work/run/library" >/dev/null
  echo
  echo "system calls of one merge (under strace, which slows it):"
  # newfstatat, access and getdents64 are the name lookups (getdents64: the
  # directory reads of names that are missing).
  awk '$NF ~ /^(fsync|fdatasync|read|write|renameat2|rename|unlink|openat|newfstatat|access|getdents64)$/ {
         printf "  %-10s %6d calls %9.3f s\n", $NF, $4, $2 }' "$work/strace.txt"
fi
