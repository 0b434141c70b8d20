#!/usr/bin/env bash
# Starts the real T-SQL engine for the tests (../shared/peers/tsql, or
# $TOBRIX_PEERS_DIR/tsql) with an empty database `tobrix`, and prints its ODBC
# connection string on standard output (progress goes to standard error).
# Exits non-zero when the engine cannot start.
#   TOBRIX_TSQL_PORT   TDS port of the instance (default 11433)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peer="${TOBRIX_PEERS_DIR:-$root/../shared/peers}/tsql"
port="${TOBRIX_TSQL_PORT:-11433}"
if [ ! -f "$peer/setup.sh" ] || [ ! -f "$peer/reset-db.sh" ]; then
  echo "peer-tsql: no T-SQL engine package in $peer" >&2
  exit 1
fi
# setup.sh is idempotent: it installs and starts only what is missing.
bash "$peer/setup.sh" --port "$port" >/dev/null
# An empty database for this run; its last output line is the connection string.
conn=$(bash "$peer/reset-db.sh" --port "$port" | tail -n 1)
if [ -z "$conn" ]; then
  echo "peer-tsql: the engine printed no connection string" >&2
  exit 1
fi
printf '%s\n' "$conn"
