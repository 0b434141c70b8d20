#!/usr/bin/env bash
# Sets up the machine, starts the real peers, builds, and runs every test
# twice: once in a normal build and once in a build with the address and
# undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

peer_log=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-peers-XXXXXX")
missing=""
peer_missing() {  # NAME LOG
  echo "================================================================================" >&2
  echo "REAL $1 NOT AVAILABLE: its start failed (log: $2); tests skipped" >&2
  tail -n 15 "$2" | sed 's/^/    /' >&2 || true
  echo "================================================================================" >&2
  missing="$missing$1 "
}
# Said again at the end, after the long test output.
trap '[ -z "$missing" ] || echo "REAL PEERS NOT AVAILABLE: $missing-- their tests were skipped" >&2' EXIT

if TOBRIX_TSQL_CONN=$(bash scripts/peer-tsql.sh 2>"$peer_log/tsql.log"); then
  export TOBRIX_TSQL_CONN
  echo "T-SQL engine: $(echo "$TOBRIX_TSQL_CONN" | sed 's/PWD=[^;]*/PWD=***/')"
else
  unset TOBRIX_TSQL_CONN
  peer_missing "T-SQL ENGINE" "$peer_log/tsql.log"
fi

# Real peers. A peer script prints NAME=VALUE lines that the tests read and
# that are exported here; when it fails, its last line says why, a banner
# says so, and the tests that need the peer skip with that reason.
start_peer() {  # start_peer SCRIPT "WHAT" SKIP_VARIABLE
  local script=$1 what=$2 skipvar=$3 out err reason
  err=$(mktemp)
  if out=$(bash "scripts/$script" 2> >(tee "$err" >&2)); then
    while IFS= read -r line; do
      case "$line" in TOBRIX_*=*) export "${line?}" ;; esac
    done <<<"$out"
  else
    sleep 0.2  # let tee write the last line
    reason=$(tail -n 1 "$err")
    reason=${reason:-scripts/$script failed}
    echo "########################################################################" >&2
    echo "## $what NOT AVAILABLE: $reason -- tests skipped" >&2
    echo "########################################################################" >&2
    export "$skipvar=$reason"
  fi
  rm -f "$err"
}
start_peer peer-woo.sh "REAL WOOCOMMERCE SHOP" TOBRIX_WOO_SKIP_REASON

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j2)
if [ "${TOBRIX_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTOBRIX_SANITIZE=ON -DTOBRIX_BUILD_BENCH=OFF
  # The real peers are exercised once, by the normal build's pass; the
  # sanitizers watch the same code against the simulator.
  (cd build-asan && TOBRIX_WOO_SKIP_REASON="the normal build's pass runs the real-shop tests" \
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)
fi
