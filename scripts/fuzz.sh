#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on, in
# build-fuzz/) and runs each from a copy of its seed corpus.
#   scripts/fuzz.sh [SECONDS]                       every target for SECONDS (default 60)
#   scripts/fuzz.sh --runs N [--jobs J] [--max-len B] [TARGET...]
#                                                   each target (or those named) for N
#                                                   executions in all, over J parallel
#                                                   jobs (default 1, at most 4), inputs
#                                                   of at most B bytes (default libFuzzer's)
# Prints per target: executions, crashes (and leaks, timeouts, other faults
# that stop a job), and the slowest input; exits 1 when any job found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=60
runs=
jobs=1
maxlen=()
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --max-len) maxlen=(-max_len="$2"); shift 2 ;;
    [0-9]*) seconds=$1; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ "$jobs" -ge 1 ] && [ "$jobs" -le 4 ] || { echo "fuzz.sh: --jobs is 1 to 4" >&2; exit 2; }
dir=build-fuzz
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_FUZZ=ON >/dev/null
# Only the targets asked for are built, so a run of one leaves the others'
# programs alone while they run.
cmake --build "$dir" -j 4 --target "${targets[@]}"
status=0
for name in "${targets[@]}"; do
  corpus_seed="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  mkdir -p "$work/corpus"
  [ -d "$corpus_seed" ] && cp -r "$corpus_seed"/. "$work/corpus"/
  if [ -n "$runs" ]; then
    per_job=$(((runs + jobs - 1) / jobs))
    limit=(-runs="$per_job")
    what="$runs executions over $jobs job(s)"
  else
    limit=(-max_total_time="$seconds")
    what="${seconds}s"
  fi
  echo "fuzzing $name for $what"
  start=$(date +%s)
  # Each job writes fuzz-<n>.log in the working directory; artifacts (crashing,
  # leaking, slow inputs) go to build-fuzz/<target>-*.
  ( cd "$work" && "$OLDPWD/$dir/fuzz/$name" "${limit[@]}" "${maxlen[@]}" -jobs="$jobs" -workers="$jobs" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OLDPWD/$dir/$name-" corpus \
      >"$OLDPWD/$dir/$name.log" 2>&1 ) || true
  elapsed=$(( $(date +%s) - start ))
  # With jobs, each job's own log holds its figures; else the main log does.
  stats="$dir/$name.log"
  if ls "$work"/fuzz-*.log >/dev/null 2>&1; then
    cat "$work"/fuzz-*.log >"$dir/$name.jobs.log"
    stats="$dir/$name.jobs.log"
  fi
  count() { cat "$dir/$name.log" "$stats" | { grep -cE "$1" || true; }; }
  execs=$({ grep -h 'stat::number_of_executed_units' "$stats" || true; } | awk '{s += $2} END {print s + 0}')
  slowest=$({ grep -h 'stat::slowest_unit_time_sec' "$stats" || true; } | awk '{if ($2 > m) m = $2} END {print m + 0}')
  faults=$(count '^==[0-9]+==ERROR|runtime error:|SUMMARY: libFuzzer: (deadly signal|out-of-memory)')
  timeouts=$(count 'ALARM: working on the last Unit')
  echo "$name: $execs executions in ${elapsed}s, $faults crash(es), $timeouts hang(s), slowest input ${slowest}s"
  if [ "$faults" -gt 0 ] || [ "$timeouts" -gt 0 ]; then
    grep -hE -A20 '^==[0-9]+==ERROR|runtime error:|ALARM' "$dir/$name.log" "$stats" | head -60 || true
    echo "$name: the fuzzer found a fault (see $dir/$name.log)" >&2
    status=1
  fi
  rm -rf "$work"
done
exit $status
