#!/usr/bin/env bash
# Times `morv add` of N small files of one directory (default 4,000) against
# `cp -r` of the same directory, best of three rounds each, and prints the
# ratio (goal: at most 2). Every argument names one file, as a shell glob
# gives them.
#
#   scripts/bench_add.sh [BUILD_DIR [N]]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
n="${2:-4000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
for i in $(seq 1 "$n"); do
  printf 'program P%d;\r\nbegin\r\n  writeln(%d);\r\nend.\r\n' "$i" "$i" >"$work/src/$(printf '%04d.PAS' "$i")"
done
now() { date +%s.%N; }
best_add="" best_cp=""
cd "$work"
for round in 1 2 3; do
  rm -f LIB.MRV
  t0=$(now)
  MORV_DRIVES="C=$work" "$build/morv" add -q LIB.MRV src/*.PAS
  t1=$(now)
  rm -rf copy
  cp -r src copy
  t2=$(now)
  a=$(echo "$t1 - $t0" | bc -l)
  c=$(echo "$t2 - $t1" | bc -l)
  printf '  round %d: morv add %.3f s, cp -r %.3f s\n' "$round" "$a" "$c"
  if [ -z "$best_add" ] || [ "$(echo "$a < $best_add" | bc -l)" = 1 ]; then best_add=$a; fi
  if [ -z "$best_cp" ] || [ "$(echo "$c < $best_cp" | bc -l)" = 1 ]; then best_cp=$c; fi
done
printf 'add of %d files: morv add %.3f s, cp -r %.3f s: ratio %.2f (goal: at most 2)\n' \
  "$n" "$best_add" "$best_cp" "$(echo "$best_add / $best_cp" | bc -l)"
