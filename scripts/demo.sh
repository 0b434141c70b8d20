#!/usr/bin/env bash
# Sets up the machine, builds the service program alone (Release; no tests,
# no benchmarks) and runs its main job against the embedded demo ERP and a
# seeded shop simulator.
#   scripts/demo.sh [--window] [--dir DIR] [--ticks N] [--interval SECS]
# --window also builds the service window (Qt 6) and runs the same demo in
# it, until the window is closed (it needs a display).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(tobrix)
for arg in "$@"; do
  [ "$arg" != "--window" ] || targets+=(tobrix-gui)
done
bash scripts/setup.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTOBRIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target "${targets[@]}"
exec build-demo/tobrix demo "$@"
