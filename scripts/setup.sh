#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already present are skipped without asking apt.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libcli11-dev libcpp-httplib-dev libpcre2-dev
  libsqlite3-dev sqlite3
  unixodbc unixodbc-dev odbcinst libsqliteodbc tdsodbc
  python3 python3-pyftpdlib python3-openssl
  qt6-base-dev
  openssl ca-certificates procps
  systemd util-linux
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi

# The SQLite ODBC driver registers itself as "SQLite3"; make sure it is known
# to the driver manager even where the package's trigger did not run.
if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  drv=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -n 1)
  if [ -n "$drv" ]; then
    printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\n' "$drv" "$drv" > /tmp/tobrix-sqlite3-odbc.ini
    ${SUDO:-} odbcinst -i -d -f /tmp/tobrix-sqlite3-odbc.ini
  fi
fi
