#!/usr/bin/env bash
# Fuzzes the shop's JSON loaders (order, product, customer, taxonomy), the SMS
# gateway's answer and the T-SQL to SQLite rewriter with libFuzzer, each for
# a bounded time.
#   scripts/fuzz.sh [SECONDS]      (default 60 per target)
# Builds with clang-14 into ./build-fuzz (-DTOBRIX_FUZZ=ON: address sanitizer
# and libFuzzer). Each target starts from its seed corpus in fuzz/corpus/<target>
# (kept small in the repository); what a run finds new goes to
# build-fuzz/corpus/<target>, a crashing input to build-fuzz/crashes/. Ends with
# status 1 when a target crashed, leaked or hung.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

# clang-14 and its libFuzzer runtime (Debian's clang-14, libclang-rt-14-dev).
missing=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}" >/dev/null \
    || { DEBIAN_FRONTEND=noninteractive $SUDO apt-get update >/dev/null
         DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}" >/dev/null; }
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
targets=()
for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
start=$(date +%s)
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DTOBRIX_FUZZ=ON -DTOBRIX_WERROR=ON -DBUILD_TESTING=OFF -DTOBRIX_BUILD_BENCH=OFF -DTOBRIX_BUILD_GUI=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
echo "Fuzz build: $(( $(date +%s) - start )) s"

mkdir -p build-fuzz/crashes
failed=""
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  log="build-fuzz/fuzz-$t.log"
  rc=0
  ASAN_OPTIONS=detect_leaks=1 "build-fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$t-" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  if [ "$rc" = 0 ]; then
    echo "fuzz_$t: ${execs:-?} runs in ${seconds} s, coverage ${cov:-?} edges, no crash"
  else
    echo "fuzz_$t: FAILED (status $rc) after ${execs:-?} runs; input in build-fuzz/crashes/, log $log:" >&2
    grep -m 1 -A 25 "ERROR: \|==ERROR\|deadly signal\|Timeout\|out-of-memory" "$log" | sed 's/^/    /' >&2 || tail -n 30 "$log" >&2
    failed="$failed $t"
  fi
done
[ -z "$failed" ] || { echo "Fuzz targets that failed:$failed" >&2; exit 1; }
