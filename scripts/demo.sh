#!/usr/bin/env bash
# Sets up the machine, builds the service program alone (Release; no tests,
# no benchmarks) and runs its main job against the embedded demo ERP and a
# seeded shop simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTOBRIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target tobrix
exec build-demo/tobrix demo "$@"
