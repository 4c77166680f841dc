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

# The reader's first screen: `morv browse` of the same library on a
# pseudo-terminal of 80 x 25, from its start until its volume list with the
# key line below it has reached the terminal; then Esc ends it.
python3 - "$morv" "$world/library" "$rounds" <<'PY'
import os, pty, select, sys, time, struct, fcntl, termios
morv, library, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
best = None
for _ in range(rounds):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ.update(TERM="xterm-256color", MORV_SOUND="off", MORV_DRIVES="C=/")
        os.execv(morv, [morv, "browse", library])
    seen, took = b"", None
    while took is None:
        r, _, _ = select.select([fd], [], [], 10)
        if not r:
            break
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        seen += data
        if b"Volumes" in seen and b"entries" in seen and b"Back" in seen:
            took = time.monotonic() - start
    os.write(fd, b"\x1b")
    while True:
        r, _, _ = select.select([fd], [], [], 5)
        try:
            if not r or not os.read(fd, 65536):
                break
        except OSError:
            break
    _, status = os.waitpid(pid, 0)
    if took is None or status != 0:
        sys.exit("morv browse did not show its first screen and end with 0")
    best = took if best is None else min(best, took)
print(f"morv browse: first screen of the volume list {best:.3f} s (goal: under 0.2 s), best of {rounds}")
PY
