#!/usr/bin/env bash
# Installs the tobrix program, the unit template and a commented machine
# configuration (run as root from the source tree after a build):
#   bash packaging/install.sh [BUILD_DIR]
# An existing /etc/tobrix/tobrix.ini or instance file is never replaced.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
install -m 0755 "$build/tobrix" /usr/local/bin/tobrix
install -m 0644 packaging/tobrix@.service /etc/systemd/system/tobrix@.service
getent group tobrix >/dev/null || groupadd --system tobrix
getent passwd tobrix >/dev/null ||
  useradd --system --gid tobrix --home-dir /var/lib/tobrix --no-create-home --shell /usr/sbin/nologin tobrix
install -d -m 0750 -o root -g tobrix /etc/tobrix
install -d -m 0750 -o tobrix -g tobrix /var/lib/tobrix
[ -e /etc/tobrix/tobrix.ini ] || install -m 0640 -o root -g tobrix packaging/tobrix.ini /etc/tobrix/tobrix.ini
[ -e /etc/tobrix/example.env ] || install -m 0640 -o root -g tobrix packaging/example.env /etc/tobrix/example.env
install -d /usr/share/doc/tobrix
install -m 0644 README.md docs/operations.md docs/configuration.md /usr/share/doc/tobrix/
systemctl daemon-reload 2>/dev/null || true
echo "Installed. Edit /etc/tobrix/tobrix.ini (check it: tobrix check-config) and /etc/tobrix/<name>.env,"
echo "then: systemctl enable --now tobrix@<name>"
