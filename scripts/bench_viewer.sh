#!/usr/bin/env bash
# The viewer's opening speed beside `wc -l` on the same file: its index
# (Init) and `morv view` from its start to its first screen, for a text of
# 60 MB and one of 1 GB, with the memory of the index over the file's size.
#
#   scripts/bench_viewer.sh [BUILD_DIR] [SIZE_MB...]
#
# The texts (lines of 0 to 120 characters, CR LF) are made once in
# BUILD_DIR/bench-view/MB/ and kept for the next run. Prints, per size, the
# ratios the goals are about: init_vs_wc and first_screen_vs_wc (goal: 1.3
# or less; the best of several runs each, with the page cache warm) and
# index_percent (goal: 1 or less).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(60 1024)
bench="$build/bench/bench_viewer"
cmake --build "$build" --target bench_viewer morv >/dev/null
for mb in "${sizes[@]}"; do
  dir=$(realpath -m "$build/bench-view/$mb")
  echo "== a text of $mb MB ($dir)"
  MORV_BENCH_TEXT_MB=$mb MORV_BENCH_DIR=$dir "$bench" \
    --benchmark_filter='BM_WcL|BM_LineFileInit|BM_ViewerFirstScreen' --benchmark_min_time=1 2>/dev/null |
    grep -E '^BM_' |
    sed -E 's/ +bytes_per_second=[^ ]+//'
done
