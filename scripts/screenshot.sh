#!/usr/bin/env bash
# Takes the README's picture of the service window: the window's demo test
# runs one tick on the demo ERP and the seeded shop simulator on the offscreen
# platform and saves the window as docs/window.png.
#   scripts/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOBRIX_WERROR=ON -DTOBRIX_BUILD_GUI=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target tobrix_tests_gui
mkdir -p docs
QT_QPA_PLATFORM=offscreen TOBRIX_SCREENSHOT="$PWD/docs/window.png" "$dir/tests/gui/tobrix_tests_gui" demoTick
echo "Saved docs/window.png"
