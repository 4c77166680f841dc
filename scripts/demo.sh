#!/usr/bin/env bash
# Builds the programs and runs what exists of the main job on a demo library.
# The update run itself (build/morvupd) is not built yet; meanwhile this makes
# a demo library with the volume tool and, in a terminal, shows the screen
# demo that draws the update run's windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"

demo=build/demo-library
rm -rf "$demo" && mkdir -p "$demo/src"
if [ -x build/morv ]; then
  for f in README.md docs/*.md; do cp "$f" "$demo/src/"; done
  build/morv add "$demo/DEMO.MRV" "$demo"/src/* --title "Project documents" --volume-title "DEMO LIBRARY"
  build/morv list "$demo/DEMO.MRV"
  build/morv test "$demo/DEMO.MRV"
fi
if [ -x build/morvscreen ] && [ -t 0 ] && [ -t 1 ]; then
  build/morvscreen
fi
