#!/usr/bin/env bash
# Checks the Debian packages made by scripts/package.sh, then installs them
# for real on this machine (apt-get), runs the installed program, purges the
# packages and checks that nothing of them is left but what the
# "administrator" (this script) wrote:
#   scripts/check-package.sh [PACKAGE_DIR]          (default: build/packages)
# Needs root (or sudo). It refuses to touch a machine where Tobrix is already
# installed (a package, /etc/tobrix, /var/lib/tobrix or the user "tobrix").
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/packages}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then SUDO="sudo"; else
    echo "################################################################################" >&2
    echo "## THE PACKAGE IS NOT INSTALLED FOR REAL: this needs root or sudo without a password" >&2
    echo "################################################################################" >&2
    exit 0
  fi
fi

fail() { echo "check-package: $*" >&2; exit 1; }
deb=$(ls "$dir"/tobrix_*.deb 2>/dev/null | head -n 1)
gui=$(ls "$dir"/tobrix-gui_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no tobrix_*.deb in $dir (scripts/package.sh builds it)"
version=$(dpkg-deb -f "$deb" Version)

# ---- what the package holds ----------------------------------------------------------------------
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tobrix ./lib/systemd/system/tobrix@.service ./usr/share/tobrix/tobrix.ini \
            ./usr/share/tobrix/example.env ./usr/share/man/man8/tobrix.8.gz ./usr/share/doc/tobrix/README.md \
            ./usr/share/doc/tobrix/operations.md ./usr/share/doc/tobrix/configuration.md \
            ./usr/share/doc/tobrix/copyright ./usr/share/doc/tobrix/changelog.Debian.gz; do
  grep -qx "$path" <<<"$contents" || fail "$deb lacks $path"
done
# Nothing outside the system's own folders, nothing owned by the builder.
allowed='^\./(usr/|lib/|lib/systemd/)?$|^\./usr/(bin|share)/|^\./lib/systemd/system/'
outside=$(grep -v -E "$allowed" <<<"$contents" || true)
[ -z "$outside" ] || fail "$deb holds files outside /usr/bin, /usr/share and /lib/systemd/system: $(tr '\n' ' ' <<<"$outside")"
dpkg-deb -c "$deb" | awk '{print $2}' | grep -qv '^root/root$' && fail "$deb holds files not owned by root"
info=$(dpkg-deb -I "$deb")
for field in "Package: tobrix" "Version: $version" "Depends: .*libcurl" "Depends: .*passwd"; do
  grep -qE "^ $field" <<<"$info" || fail "$deb: its control has no \"$field\""
done
for script in postinst prerm postrm; do
  grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script " <<<"$info" || fail "$deb has no executable $script"
done
if [ -n "$gui" ]; then
  dpkg-deb -c "$gui" | awk '{print $6}' | grep -qx ./usr/bin/tobrix-gui || fail "$gui lacks /usr/bin/tobrix-gui"
  dpkg-deb -f "$gui" Depends | grep -q "tobrix (= $version)" || fail "$gui does not depend on tobrix $version"
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error --suppress-tags no-manual-page "$deb" ${gui:+"$gui"}
else
  echo "check-package: lintian is not installed; the packages are checked without it" >&2
fi

# ---- installed for real --------------------------------------------------------------------------
if dpkg-query -W -f='${Status}' tobrix 2>/dev/null | grep -q "install ok installed" || [ -e /etc/tobrix ] ||
   [ -e /var/lib/tobrix ] || getent passwd tobrix >/dev/null || getent group tobrix >/dev/null; then
  echo "################################################################################" >&2
  echo "## THE PACKAGE IS NOT INSTALLED FOR REAL: Tobrix is already installed on this machine" >&2
  echo "################################################################################" >&2
  exit 0
fi
# A test that stops half-way still leaves the machine as it found it: the
# package purged, the test's own file gone, no user or group tobrix (there
# was none before).
cleanup() {
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tobrix-gui tobrix >/dev/null 2>&1 || true
  $SUDO rm -f /etc/tobrix/shop1.env
  [ -e /usr/share/tobrix ] || $SUDO rm -f /etc/tobrix/example.env
  $SUDO rmdir /etc/tobrix 2>/dev/null || true
  $SUDO rm -rf /var/lib/tobrix
  ! getent passwd tobrix >/dev/null || $SUDO userdel tobrix || true
  ! getent group tobrix >/dev/null || $SUDO groupdel tobrix || true
}
trap cleanup EXIT
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"; }
apt_get install --no-install-recommends "$(realpath "$deb")" ${gui:+"$(realpath "$gui")"} >/dev/null

[ "$(/usr/bin/tobrix --version)" = "tobrix ${version%-*}" ] || fail "tobrix --version says \"$(/usr/bin/tobrix --version)\""
[ -z "$gui" ] || /usr/bin/tobrix-gui --version | grep -qx "tobrix-gui ${version%-*}" || fail "tobrix-gui --version"
getent passwd tobrix >/dev/null || fail "the user tobrix was not created"
[ "$(stat -c '%U:%G %a' /etc/tobrix/tobrix.ini)" = "root:tobrix 640" ] ||
  fail "/etc/tobrix/tobrix.ini is $(stat -c '%U:%G %a' /etc/tobrix/tobrix.ini), not root:tobrix 640"
[ "$(stat -c '%U:%G' /var/lib/tobrix)" = "tobrix:tobrix" ] || fail "/var/lib/tobrix does not belong to tobrix"
cmp -s /etc/tobrix/tobrix.ini packaging/tobrix.ini || fail "/etc/tobrix/tobrix.ini is not the template"
# The installed template checks (its common database, an example host, cannot be
# reached: reported, not an error); found without --config, where the unit finds it.
as_tobrix() { if [ -z "$SUDO" ]; then runuser -u tobrix -- "$@"; else sudo -u tobrix "$@"; fi; }
said=$(cd / && as_tobrix /usr/bin/tobrix check-config 2>&1) || fail "tobrix check-config on the template failed:
$said"
grep -q '/etc/tobrix/tobrix.ini' <<<"$said" || fail "check-config did not read /etc/tobrix/tobrix.ini:
$said"
zcat /usr/share/man/man8/tobrix.8.gz | grep -q '^\.SS tobrix check-config' || fail "the man page has no check-config"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l /usr/share/man/man8/tobrix.8.gz 2>&1 | grep -q "tobrix check-config" || fail "man tobrix shows no check-config"
fi
grep -q '^ExecStart=/usr/bin/tobrix ' /lib/systemd/system/tobrix@.service || fail "the unit does not run /usr/bin/tobrix"

# ---- purged --------------------------------------------------------------------------------------
# An instance file of the administrator's own stays; so does an edited
# template, while the one nobody touched goes.
echo "APP=WEB" | $SUDO tee /etc/tobrix/shop1.env >/dev/null
echo "CO=02" | $SUDO tee -a /etc/tobrix/example.env >/dev/null
$SUDO install -d -o tobrix -g tobrix /var/lib/tobrix/shop1
$SUDO touch /var/lib/tobrix/shop1/tobrix-status-WEB-01-001.json
apt_get purge tobrix-gui tobrix >/dev/null
for path in /usr/bin/tobrix /usr/bin/tobrix-gui /lib/systemd/system/tobrix@.service /usr/share/tobrix \
            /usr/share/doc/tobrix /usr/share/man/man8/tobrix.8.gz /var/lib/tobrix /etc/tobrix/tobrix.ini; do
  [ ! -e "$path" ] || fail "$path is left after purge"
done
! getent passwd tobrix >/dev/null || fail "the user tobrix is left after purge"
! getent group tobrix >/dev/null || fail "the group tobrix is left after purge"
left=$(dpkg-query -W -f='${Status}' tobrix 2>/dev/null || true)
[ -z "$left" ] || [ "$left" = "unknown ok not-installed" ] || fail "dpkg still knows tobrix: $left"
[ "$(ls /etc/tobrix | tr '\n' ' ')" = "example.env shop1.env " ] ||
  fail "/etc/tobrix holds $(ls /etc/tobrix | tr '\n' ' ')after purge, not only the edited example.env and shop1.env"
echo "check-package: $(basename "$deb")${gui:+ and $(basename "$gui")} built, installed, run and purged"
