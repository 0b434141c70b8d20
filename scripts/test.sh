#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test twice: once in a normal
# build and once in a build with the address and undefined-behaviour
# sanitizers.
#
# The real peers start first. Each peer script prints what its tests need;
# when a peer cannot start, a banner says so and its tests skip (loudly).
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

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j2)
if [ "${TOBRIX_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTOBRIX_SANITIZE=ON -DTOBRIX_BUILD_BENCH=OFF
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)
fi
