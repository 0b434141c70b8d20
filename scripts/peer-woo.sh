#!/usr/bin/env bash
# Starts the real WooCommerce shop the shop tests compare against, and prints
# the values the tests read, one NAME=VALUE line each on standard output:
#   TOBRIX_WOO_URL, TOBRIX_WOO_KEY, TOBRIX_WOO_SECRET, TOBRIX_WOO_CAFILE, TOBRIX_WOO_PREFIX
# Progress goes to standard error. On failure the exit code is not 0 and the
# last line on standard error says why.
#
# The shop comes from ${TOBRIX_PEERS_DIR:-<repo>/../shared/peers}/woocommerce
# (its setup.sh: packages, code, certificate, MariaDB, PHP-FPM, nginx). A
# shop set up and seeded before is seeded afresh (seed.php --reset), so that
# the tests start from the seed. Prefix and port are setup.sh's defaults
# unless TOBRIX_WOO_PEER_PREFIX / TOBRIX_WOO_PEER_PORT name others (for a
# machine shared by several shops). Needs root, as setup.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "peer-woo: $*" >&2
  exit 1
}

peers=${TOBRIX_PEERS_DIR:-$(pwd)/../shared/peers}
package="$peers/woocommerce"
[ -f "$package/setup.sh" ] || fail "no WooCommerce peer package at $package (setup.sh missing)"
[ "$(id -u)" -eq 0 ] || fail "the WooCommerce peer is set up as root (setup.sh installs packages and services)"

args=()
[ -n "${TOBRIX_WOO_PEER_PREFIX:-}" ] && args+=(--prefix "$TOBRIX_WOO_PEER_PREFIX")
[ -n "${TOBRIX_WOO_PEER_PORT:-}" ] && args+=(--port "$TOBRIX_WOO_PEER_PORT")
prefix=${TOBRIX_WOO_PEER_PREFIX:-/opt/woo-peer}

# A shop seeded before gets a fresh seed instead of the top-up setup.sh does.
seeded=0
[ -f "$prefix/log/seed-summary.json" ] && seeded=1
[ "$seeded" -eq 1 ] && args+=(--no-seed)

log=$(mktemp "${TMPDIR:-/tmp}/tobrix-peer-woo.XXXXXX.log")
echo "peer-woo: setting up the WooCommerce shop (log: $log)..." >&2
if ! timeout 1200 bash "$package/setup.sh" "${args[@]}" >"$log" 2>&1; then
  tail -n 15 "$log" >&2 || true
  fail "setup.sh failed (see $log)"
fi
if [ "$seeded" -eq 1 ]; then
  echo "peer-woo: seeding the shop afresh..." >&2
  if ! timeout 600 php "$prefix/bin/seed.php" --reset >>"$log" 2>&1; then
    tail -n 15 "$log" >&2 || true
    fail "seed.php --reset failed (see $log)"
  fi
fi

# setup.sh ends with: url=... consumer_key=... consumer_secret=... cafile=...
values=$(grep -E '^url=' "$log" | tail -n 1)
[ -n "$values" ] || fail "setup.sh did not print the shop's address and keys (see $log)"
value() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$values"; }
url=$(value url)
key=$(value consumer_key)
secret=$(value consumer_secret)
cafile=$(value cafile)
[ -n "$url" ] && [ -n "$key" ] && [ -n "$secret" ] && [ -f "$cafile" ] || fail "incomplete shop values: $values"
prefix=$(dirname "$(dirname "$(dirname "$cafile")")")

rm -f "$log"
echo "TOBRIX_WOO_URL=$url"
echo "TOBRIX_WOO_KEY=$key"
echo "TOBRIX_WOO_SECRET=$secret"
echo "TOBRIX_WOO_CAFILE=$cafile"
echo "TOBRIX_WOO_PREFIX=$prefix"
