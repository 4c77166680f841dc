#!/usr/bin/env bash
# The main job: builds the programs, makes a demo world in a fresh directory
# (build/demo-world: a small library, an update program carrying a release,
# the release notes) and runs the update there in this terminal, with the
# demo library proposed. Afterwards the library's volumes are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The same configuration of build/ as scripts/test.sh, so switching between
# the two commands rebuilds nothing.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)"

world="$PWD/build/demo-world"
scripts/make-demo-world.sh build "$world"
echo "demo world: $world (library in LIB/, update program MORVUPD)"

if [ -t 0 ] && [ -t 1 ]; then
  # Drive C: is the demo world, so the program sees only it.
  (cd "$world" && MORV_DRIVES="C=$world" MORV="$world/LIB" ./MORVUPD) || status=$?
  echo "morvupd ended with exit code ${status:-0}"
else
  echo "not a terminal: the update program is not started"
fi
for v in "$world"/LIB/*.MRV; do
  build/morv list "$v"
done
build/morv test "$world"/LIB/*.MRV
