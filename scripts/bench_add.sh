#!/usr/bin/env bash
# Times `morv add` of N files of one directory (default 4,000) against
# `cp -r` of the same directory, best of five rounds each, and prints the
# ratio (goal: at most 2). Two sets of files: small ones of a few lines, and
# snippets of the sizes a library holds (600 to 8,400 bytes of generated
# Pascal-like text, as scripts/make_world.py makes them). Every argument
# names one file, as a shell glob gives them. A second build directory is
# measured in the same rounds, side by side (for a before and after).
#
#   scripts/bench_add.sh [BUILD_DIR [N [OTHER_BUILD_DIR]]]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
n="${2:-4000}"
builds=("$build")
if [ -n "${3:-}" ]; then builds+=("$(cd "$3" && pwd)"); fi
rounds=5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/small" "$work/snippets"
for i in $(seq 1 "$n"); do
  printf 'program P%d;\r\nbegin\r\n  writeln(%d);\r\nend.\r\n' "$i" "$i" >"$work/small/$(printf '%04d.PAS' "$i")"
done
python3 - "$here" "$work/snippets" "$n" <<'EOF'
import os, random, sys
sys.path.insert(0, sys.argv[1])
import make_world
rng = random.Random(4000)
for i in range(1, int(sys.argv[3]) + 1):
    data = make_world.snippet(rng, f"Snippet {i}", rng.randint(600, 8400))
    with open(os.path.join(sys.argv[2], f"{i:04d}.PAS"), "wb") as f:
        f.write(data)
EOF
now() { date +%s.%N; }
less() { [ "$(echo "$1 < $2" | bc -l)" = 1 ]; }
declare -A best
keep() { if [ -z "${best[$1]:-}" ] || less "$2" "${best[$1]}"; then best[$1]=$2; fi; }
cd "$work"
for set in small snippets; do
  for round in $(seq 1 "$rounds"); do
    line="  $set, round $round:"
    for b in "${builds[@]}"; do
      rm -f LIB.MRV
      t0=$(now)
      MORV_DRIVES="C=$work" "$b/morv" add -q LIB.MRV "$set"/*.PAS
      t1=$(now)
      a=$(echo "$t1 - $t0" | bc -l)
      keep "$set$b" "$a"
      line+=" $(basename "$b") $(printf '%.3f' "$a") s,"
    done
    rm -rf copy
    t0=$(now)
    cp -r "$set" copy
    t1=$(now)
    c=$(echo "$t1 - $t0" | bc -l)
    keep "cp$set" "$c"
    printf '%s cp -r %.3f s\n' "$line" "$c"
  done
done
bytes() { du -sb "$work/$1" | cut -f1; }
for set in small snippets; do
  printf 'add of %d %s files (%d bytes), best of %d:\n' "$n" "$set" "$(bytes "$set")" "$rounds"
  for b in "${builds[@]}"; do
    printf '  %s: morv add %.3f s, ratio to cp -r %.2f (goal: at most 2)\n' "$b" "${best[$set$b]}" \
      "$(echo "${best[$set$b]} / ${best[cp$set]}" | bc -l)"
  done
  printf '  cp -r: %.3f s\n' "${best[cp$set]}"
done
