#!/usr/bin/env bash
# Sets up the machine, starts the real peers, builds, and runs every test
# twice: once in a normal build and once in a build with the address and
# undefined-behaviour sanitizers.
#
# Each peer script prints what its tests need; when a peer cannot start, a
# banner says so and its tests skip (loudly, with the reason).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

peer_log=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-peers-XXXXXX")
missing=""
peer_missing() {  # NAME LOG
  echo "################################################################################" >&2
  echo "## REAL $1 NOT AVAILABLE: its start failed (log: $2); tests skipped" >&2
  tail -n 15 "$2" | sed 's/^/    /' >&2 || true
  echo "################################################################################" >&2
  missing="$missing$1 "
}
# Said again at the end, after the long test output.
trap '[ -z "$missing" ] || echo "REAL PEERS NOT AVAILABLE: $missing-- their tests were skipped" >&2' EXIT

# The T-SQL engine prints its ODBC connection string.
if TOBRIX_TSQL_CONN=$(bash scripts/peer-tsql.sh 2>"$peer_log/tsql.log"); then
  export TOBRIX_TSQL_CONN
  echo "T-SQL engine: $(echo "$TOBRIX_TSQL_CONN" | sed 's/PWD=[^;]*/PWD=***/')"
else
  unset TOBRIX_TSQL_CONN
  peer_missing "T-SQL ENGINE" "$peer_log/tsql.log"
fi

# The shop prints TOBRIX_*=VALUE lines; when it fails, its last line is the
# reason the shop tests give for skipping.
if woo_out=$(bash scripts/peer-woo.sh 2>"$peer_log/woo.log"); then
  while IFS= read -r line; do
    case "$line" in TOBRIX_*=*) export "${line?}" ;; esac
  done <<<"$woo_out"
  echo "WooCommerce shop: ${TOBRIX_WOO_URL:-?}"
else
  reason=$(tail -n 1 "$peer_log/woo.log")
  export TOBRIX_WOO_SKIP_REASON="${reason:-scripts/peer-woo.sh failed}"
  peer_missing "WOOCOMMERCE SHOP" "$peer_log/woo.log"
fi

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j2)
if [ "${TOBRIX_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTOBRIX_SANITIZE=ON -DTOBRIX_BUILD_BENCH=OFF
  # The real shop is exercised once, by the normal build's pass; the
  # sanitizers watch the same code against the simulator.
  (cd build-asan && TOBRIX_WOO_SKIP_REASON="the normal build's pass runs the real-shop tests" \
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)
fi
