#!/usr/bin/env bash
# Sets up the machine, starts the real peers, builds, and runs every test
# twice: once in a normal build and once in a build with the address and
# undefined-behaviour sanitizers. Between the two, the Debian packages are
# made from the normal build, installed, run and purged, and a short set of
# the seeded fault runs (scripts/chaos.sh) runs; a short bounded run of every
# fuzz target (scripts/fuzz.sh) builds and fuzzes while the sanitizer pass runs.
#
# Each peer script prints what its tests need; when a peer cannot start, a
# banner says so and its tests skip (loudly, with the reason).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# No include may reach up a layer; this names the line before the build would.
bash scripts/check-layers.sh

peer_log=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-peers-XXXXXX")
missing=""
peer_missing() {  # NAME LOG
  echo "################################################################################" >&2
  echo "## REAL $1 NOT AVAILABLE: its start failed (log: $2); tests skipped" >&2
  tail -n 15 "$2" | sed 's/^/    /' >&2 || true
  echo "################################################################################" >&2
  missing="$missing$1 "
}
asan_build=""
fuzz_run=""
kill_tree() {  # PID: the process and everything it started
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
at_exit() {
  # A failed normal pass does not leave the sanitizer build compiling.
  [ -z "$asan_build" ] || kill_tree "$asan_build"
  [ -z "$fuzz_run" ] || kill_tree "$fuzz_run"
  # Said again at the end, after the long test output.
  [ -z "$missing" ] || echo "REAL PEERS NOT AVAILABLE: $missing-- their tests were skipped" >&2
}
trap at_exit EXIT

# The peers start in the background while the normal build compiles: their
# set-up is mostly package installs and waiting, the build is all CPU.
# Each writes what it prints and its exit status into the peer log folder.
(
  rc=0; bash scripts/peer-tsql.sh >"$peer_log/tsql.out" 2>"$peer_log/tsql.log" || rc=$?
  echo "$rc" >"$peer_log/tsql.rc"
  rc=0; bash scripts/peer-woo.sh >"$peer_log/woo.out" 2>"$peer_log/woo.log" || rc=$?
  echo "$rc" >"$peer_log/woo.rc"
) </dev/null &
peers=$!

# Both test builds carry line tables only (-g1): enough for the sanitizers'
# and a crash's backtraces, and about a quarter less compile time than -g.
bash scripts/build.sh build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
echo "Waiting for the real peers to be up..."
wait "$peers" || true

# The T-SQL engine prints its ODBC connection string.
if [ "$(cat "$peer_log/tsql.rc" 2>/dev/null)" = "0" ] && TOBRIX_TSQL_CONN=$(tail -n 1 "$peer_log/tsql.out") \
   && [ -n "$TOBRIX_TSQL_CONN" ]; then
  export TOBRIX_TSQL_CONN
  echo "T-SQL engine: $(echo "$TOBRIX_TSQL_CONN" | sed 's/PWD=[^;]*/PWD=***/')"
else
  unset TOBRIX_TSQL_CONN
  peer_missing "T-SQL ENGINE" "$peer_log/tsql.log"
fi

# The shop prints TOBRIX_*=VALUE lines; when it fails, its last line is the
# reason the shop tests give for skipping.
if [ "$(cat "$peer_log/woo.rc" 2>/dev/null)" = "0" ]; then
  while IFS= read -r line; do
    case "$line" in TOBRIX_*=*) export "${line?}" ;; esac
  done <"$peer_log/woo.out"
  echo "WooCommerce shop: ${TOBRIX_WOO_URL:-?}"
else
  reason=$(tail -n 1 "$peer_log/woo.log")
  export TOBRIX_WOO_SKIP_REASON="${reason:-scripts/peer-woo.sh failed}"
  peer_missing "WOOCOMMERCE SHOP" "$peer_log/woo.log"
fi

# Many tests wait (on the shop's latency, on a process's signal, on a
# deadline) rather than compute: twice as many test processes as cores.
# The sanitizer build compiles meanwhile, for the same reason.
jobs=$(( $(nproc) * 2 ))
sanitize=1
[ "${TOBRIX_SKIP_SANITIZE:-0}" != "1" ] || sanitize=0
if [ "$sanitize" = 1 ]; then
  (
    rc=0
    bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTOBRIX_SANITIZE=ON -DTOBRIX_BUILD_BENCH=OFF -DTOBRIX_BUILD_GUI=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
      >"$peer_log/asan-build.log" 2>&1 || rc=$?
    echo "$rc" >"$peer_log/asan-build.rc"
  ) </dev/null &
  asan_build=$!
fi
(cd build && ctest --output-on-failure -j"$jobs")
# The Debian packages, made from the normal build (nothing is compiled
# again): their contents, then installed for real, run and purged.
bash scripts/package.sh build
bash scripts/check-package.sh build/packages
# A short fixed set of the seeded fault runs (about 20 s each; the script
# runs 100 by default): the same seeds every time, so a failure replays.
bash scripts/chaos.sh --runs "${TOBRIX_CHAOS_RUNS:-6}" --seed "${TOBRIX_CHAOS_SEED:-1}"
fuzz=1
[ "${TOBRIX_SKIP_FUZZ:-0}" != "1" ] || fuzz=0
start_fuzz() {
  # The fuzz build (clang, its own folder) and a bounded run of each target,
  # in the background: it overlaps the sanitizer pass, whose tests mostly wait.
  (
    rc=0
    bash scripts/fuzz.sh "${TOBRIX_FUZZ_SECONDS:-20}" >"$peer_log/fuzz.log" 2>&1 || rc=$?
    echo "$rc" >"$peer_log/fuzz.rc"
  ) </dev/null &
  fuzz_run=$!
}
finish_fuzz() {
  echo "Waiting for the fuzz run..."
  wait "$fuzz_run" || true
  fuzz_run=""
  cat "$peer_log/fuzz.log"
  if [ "$(cat "$peer_log/fuzz.rc" 2>/dev/null)" != "0" ]; then
    echo "The fuzz run failed (above)." >&2
    exit 1
  fi
}
if [ "$sanitize" = 1 ]; then
  echo "Waiting for the sanitizer build..."
  wait "$asan_build" || true
  asan_build=""
  if [ "$(cat "$peer_log/asan-build.rc" 2>/dev/null)" != "0" ]; then
    cat "$peer_log/asan-build.log" >&2
    echo "The sanitizer build failed (above)." >&2
    exit 1
  fi
  [ "$fuzz" = 0 ] || start_fuzz
  # The real shop is exercised once, by the normal build's pass; the
  # sanitizers watch the same code against the simulator. The outage tests
  # (a stopped engine, minutes of back-off waits, run alone) and the tests on
  # the T-SQL engine (one at a time) also run once, in the normal pass, and
  # so does the window (Qt, built without the sanitizers).
  (cd build-asan && TOBRIX_WOO_SKIP_REASON="the normal build's pass runs the real-shop tests" \
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" -LE "outage|engine")
elif [ "$fuzz" = 1 ]; then
  start_fuzz
fi
[ "$fuzz" = 0 ] || finish_fuzz
