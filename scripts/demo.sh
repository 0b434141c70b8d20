#!/usr/bin/env bash
# Sets up the machine, builds, and runs the service's main job against the
# embedded demo ERP and a seeded shop simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
exec build/tobrix demo "$@"
