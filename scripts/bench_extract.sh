#!/usr/bin/env bash
# Times `morv extract` of every volume of a full-size library (about 5,000
# entries in 51 volumes, made by scripts/make_world.py) against `cp -r` of
# the same extracted files, and `morv test` of all the volumes in one run;
# then the same for one volume that holds all the entries (where the
# entries decode on worker threads); best of five rounds each. A second build directory is measured in the same
# rounds, side by side (for a before and after).
#
#   scripts/bench_extract.sh [BUILD_DIR [OTHER_BUILD_DIR]]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
other=""
if [ -n "${2:-}" ]; then other="$(cd "$2" && pwd)"; fi
rounds=5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/make_world.py" "$build/morv" "$work/world" >/dev/null
lib="$work/world/library"
volumes=("$lib"/*.MRV)
entries=$(MORV_DRIVES="C=$work" "$build/morv" list -q "${volumes[@]}" | wc -l)
now() { date +%s.%N; }
less() { [ "$(echo "$1 < $2" | bc -l)" = 1 ]; }

# Extracts every volume into out/NAME; the seconds it took.
extract_all() {
  local morv="$1/morv" out="$work/out"
  rm -rf "$out" && mkdir "$out"
  local t0 t1
  t0=$(now)
  for v in "${volumes[@]}"; do
    MORV_DRIVES="C=$work" "$morv" extract -q "$v" -d "$out/$(basename "$v" .MRV)"
  done
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
# Extracts the one volume of all entries into big/; the seconds it took.
extract_big() {
  local out="$work/big"
  rm -rf "$out" && mkdir "$out"
  local t0 t1
  t0=$(now)
  MORV_DRIVES="C=$work" "$1/morv" extract -q "$work/ALL.MRV" -d "$out"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
test_all() {
  local morv="$1/morv" t0 t1
  shift
  t0=$(now)
  MORV_DRIVES="C=$work" "$morv" test -q "$@"
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

# The one volume of all entries, made from a first extraction, the files
# numbered through.
mkdir "$work/flat"
for v in "${volumes[@]}"; do
  MORV_DRIVES="C=$work" "$build/morv" extract -q "$v" -d "$work/flat/$(basename "$v" .MRV)"
done
(cd "$work/flat" && i=0 && for f in */*; do i=$((i + 1)); mv "$f" "$(printf '%05d.PAS' "$i")"; done && rmdir */)
MORV_DRIVES="C=$work" "$build/morv" add -q "$work/ALL.MRV" "$work/flat"/*
rm -rf "$work/flat"

declare -A best
keep() { if [ -z "${best[$1]:-}" ] || less "$2" "${best[$1]}"; then best[$1]=$2; fi; }
builds=("$build")
[ -n "$other" ] && builds+=("$other")
for round in $(seq 1 "$rounds"); do
  line="  round $round:"
  for b in "${builds[@]}"; do
    x=$(extract_all "$b")
    t=$(test_all "$b" "${volumes[@]}")
    y=$(extract_big "$b")
    u=$(test_all "$b" "$work/ALL.MRV")
    keep "x$b" "$x"
    keep "t$b" "$t"
    keep "y$b" "$y"
    keep "u$b" "$u"
    line+=" $(basename "$b"): extract $(printf '%.3f' "$x") s, test $(printf '%.3f' "$t") s, one volume: extract $(printf '%.3f' "$y") s, test $(printf '%.3f' "$u") s;"
  done
  rm -rf "$work/copy"
  t0=$(now)
  cp -r "$work/out" "$work/copy"
  t1=$(now)
  c=$(echo "$t1 - $t0" | bc -l)
  keep cp "$c"
  printf '%s cp -r %.3f s\n' "$line" "$c"
done
printf 'extract of %d volumes, %d entries (best of %d):\n' "${#volumes[@]}" "$entries" "$rounds"
for b in "${builds[@]}"; do
  printf '  %s: morv extract %.3f s (%.2f x cp -r), morv test %.3f s\n' "$b" "${best[x$b]}" \
    "$(echo "${best[x$b]} / ${best[cp]}" | bc -l)" "${best[t$b]}"
  printf '  %s, one volume of all %d entries: morv extract %.3f s (%.2f x cp -r), morv test %.3f s\n' "$b" "$entries" \
    "${best[y$b]}" "$(echo "${best[y$b]} / ${best[cp]}" | bc -l)" "${best[u$b]}"
done
printf '  cp -r of the extracted files: %.3f s\n' "${best[cp]}"
