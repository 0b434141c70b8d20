#!/usr/bin/env bash
# Seeded fault runs: each run builds a fresh embedded ERP and a seeded shop
# simulator, runs the service tick after tick while injecting the faults its
# seed picks, then fault-free ticks, and checks the invariants (tools/chaos).
#   scripts/chaos.sh [--runs N] [--seed S] [--fault-ticks K] [--keep]
# Builds what it needs into ./build (configured by scripts/build.sh when it is
# missing). Seeds default to a fresh one; a failing run prints its seed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=100
seed=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --fault-ticks) extra+=(--fault-ticks "$2"); shift 2 ;;
    --keep) extra+=(--keep); shift ;;
    *) echo "usage: scripts/chaos.sh [--runs N] [--seed S] [--fault-ticks K] [--keep]" >&2; exit 2 ;;
  esac
done
[ -n "$seed" ] || seed=$(( $(od -An -N4 -tu4 /dev/urandom) ))
build=${TOBRIX_CHAOS_BUILD:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOBRIX_WERROR=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tobrix-faults woo-sim tobrix-chaos >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-chaos-XXXXXX")
echo "Seeded fault runs: $runs run(s) from seed $seed (files of failing runs stay in $work)"
status=0
"$build/tobrix-chaos" --runs "$runs" --seed "$seed" --tobrix "$build/tobrix-faults" --woo-sim "$build/woo-sim" \
  --work "$work" "${extra[@]}" || status=$?
# Only the files of failing runs are kept.
rmdir "$work" 2>/dev/null || true
exit "$status"
