#!/usr/bin/env bash
# Builds the Debian packages from programs already built (nothing is
# compiled here):
#   scripts/package.sh [BUILD_DIR] [OUT_DIR]      (defaults: build, BUILD_DIR/packages)
# tobrix_<version>-1_<arch>.deb      the service `tobrix`, the systemd unit
#                                    template, the configuration templates, the
#                                    man page tobrix(8) and /usr/share/doc/tobrix
# tobrix-gui_<version>-1_<arch>.deb  the service window `tobrix-gui` (Qt 6),
#                                    when BUILD_DIR holds it
# The man pages are made from the programs' own --help texts. The
# maintainer scripts create the system user "tobrix" and copy the
# configuration templates to /etc/tobrix when missing; purge removes what the
# package made and leaves what the administrator wrote (packaging/debian/).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:-build}" && pwd)
out=${2:-$build/packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in dpkg-deb dpkg-shlibdeps strip gzip; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (package dpkg-dev / binutils)" >&2; exit 2; }
done
[ -x "$build/tobrix" ] || { echo "package.sh: $build/tobrix is not built (bash scripts/build.sh $build)" >&2; exit 2; }

version=$("$build/tobrix" --version | awk '{print $2}')
[ -n "$version" ] || { echo "package.sh: $build/tobrix --version printed no version" >&2; exit 2; }
revision=1
arch=$(dpkg --print-architecture)
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- the man page, from the program's help texts --------------------------------------------------
# roff: a backslash is written \e; a line starting with . or ' is protected.
roff_text() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"; }
# PROGRAM SECTION TITLE NAME-LINE [SUBCOMMAND...]
manpage() {
  local program=$1 section=$2 title=$3 name=$4
  shift 4
  local upper
  upper=$(echo "$program" | tr '[:lower:]' '[:upper:]')
  {
    echo ".TH $upper $section \"$(date -u -d "@${SOURCE_DATE_EPOCH:-$(stat -c %Y "$src/CMakeLists.txt")}" +%Y-%m-%d)\" \"$program $version\" \"$title\""
    echo ".SH NAME"
    echo "$program \\- $name"
    echo ".SH SYNOPSIS"
    echo ".B $program"
    echo "[\\fIOPTIONS\\fR] \\fIAPP CO BRANCH\\fR [\\fBAUTO\\fR]"
    for sub in "$@"; do
      echo ".br"
      echo ".B $program $sub"
      case $sub in
        status | requeue) echo "[\\fIOPTIONS\\fR] \\fIAPP CO BRANCH\\fR" ;;
        check-config | shop-check) echo "[\\fIOPTIONS\\fR] [\\fIAPP CO BRANCH\\fR]" ;;
        *) echo "[\\fIOPTIONS\\fR]" ;;
      esac
    done
    echo ".SH DESCRIPTION"
    echo ".nf"
    "$build/$program" --help | roff_text
    echo ".fi"
    if [ $# -gt 0 ]; then
      echo ".SH COMMANDS"
      for sub in "$@"; do
        echo ".SS $program $sub"
        echo ".nf"
        "$build/$program" "$sub" --help | roff_text
        echo ".fi"
      done
    fi
    echo ".SH FILES"
    echo ".TP"
    echo ".I /etc/tobrix/tobrix.ini"
    echo "The machine configuration (a commented template is installed when none exists; check it with"
    echo ".BR \"tobrix check-config\" )."
    echo ".TP"
    echo ".I /etc/tobrix/NAME.env"
    echo "The service rows (APP, CO, BRANCH) of the systemd instance tobrix@NAME; /etc/tobrix/example.env shows one."
    echo ".TP"
    echo ".I /var/lib/tobrix/NAME"
    echo "The home folder of instance NAME: its status file (read by"
    echo ".BR \"tobrix status\" ),"
    echo "SQL error files and temporary files."
    echo ".TP"
    echo ".I /lib/systemd/system/tobrix@.service"
    echo "The unit template: one service per set of service rows."
    echo ".SH SEE ALSO"
    echo ".BR systemctl (1),"
    echo ".BR journalctl (1);"
    echo "/usr/share/doc/tobrix/README.md and operations.md."
  } >"$work/$program.$section"
  gzip -9n <"$work/$program.$section" >"$work/$program.$section.gz"
}

# ---- shared pieces --------------------------------------------------------------------------------
copyright() {  # PACKAGE
  cat <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tobrix
Comment: Built from the Tobrix source tree; the tree names no licence of its own.

Files: *
Copyright: The Tobrix developers
License: other
 All rights reserved by the Tobrix developers. Ask them for the terms under
 which $1 may be used and passed on.
EOF
}
changelog() {  # PACKAGE
  printf '%s (%s-%s) stable; urgency=medium\n\n  * Built from the source tree by scripts/package.sh.\n\n -- Tobrix developers <tobrix@localhost>  %s\n' \
    "$1" "$version" "$revision" "$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(stat -c %Y "$src/CMakeLists.txt")}")" |
    gzip -9n
}
# The libraries a set of programs needs, as Depends (dpkg-shlibdeps wants a debian/control).
shlibs() {  # PROGRAM...
  local d="$work/shlibs"
  rm -rf "$d"
  mkdir -p "$d/debian"
  printf 'Source: tobrix\n\nPackage: tobrix\nArchitecture: any\n' >"$d/debian/control"
  local found
  found=$(cd "$d" && dpkg-shlibdeps -O "$@" 2>"$d/log" | sed -n 's/^shlibs:Depends=//p')
  if [ -z "$found" ]; then
    echo "package.sh: dpkg-shlibdeps found no libraries for $*:" >&2
    cat "$d/log" >&2
    exit 1
  fi
  echo "$found"
}
# ROOT PACKAGE DEPENDS DESCRIPTION-FILE
control() {
  local root=$1 package=$2 depends=$3 description=$4 size
  size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
  {
    echo "Package: $package"
    echo "Version: $version-$revision"
    echo "Architecture: $arch"
    echo "Maintainer: Tobrix developers <tobrix@localhost>"
    echo "Installed-Size: $size"
    echo "Depends: $depends"
    [ -z "${suggests:-}" ] || echo "Suggests: $suggests"
    echo "Section: net"
    echo "Priority: optional"
    echo "Homepage: https://tobrix.invalid/"
    cat "$description"
  } >"$root/DEBIAN/control"
}
build_deb() {  # ROOT
  local root=$1
  # Owned by root whoever builds it; modes as installed.
  find "$root" -type d -exec chmod 0755 {} +
  (cd "$root" && find . -path ./DEBIAN -prune -o -type f -print0 | sed -z 's|^\./||' | sort -z |
    xargs -0 md5sum >DEBIAN/md5sums)
  chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
}

# ---- tobrix ---------------------------------------------------------------------------------------
root="$work/tobrix"
install -d "$root/DEBIAN" "$root/usr/bin" "$root/lib/systemd/system" "$root/usr/share/tobrix" \
  "$root/usr/share/man/man8" "$root/usr/share/doc/tobrix"
install -m 0755 "$build/tobrix" "$root/usr/bin/tobrix"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/tobrix"
# The unit template with the packaged program's path.
sed 's|/usr/local/bin/tobrix|/usr/bin/tobrix|g' packaging/tobrix@.service >"$root/lib/systemd/system/tobrix@.service"
chmod 0644 "$root/lib/systemd/system/tobrix@.service"
install -m 0644 packaging/tobrix.ini packaging/example.env "$root/usr/share/tobrix/"
manpage tobrix 8 "System Administration" "synchronises the Corvale ERP with a WooCommerce shop" \
  status requeue check-config shop-check demo
install -m 0644 "$work/tobrix.8.gz" "$root/usr/share/man/man8/"
install -m 0644 README.md "$root/usr/share/doc/tobrix/"
install -m 0644 docs/*.md "$root/usr/share/doc/tobrix/"
install -d "$root/usr/share/doc/tobrix/examples"
install -m 0644 docs/examples/* "$root/usr/share/doc/tobrix/examples/"
copyright tobrix >"$root/usr/share/doc/tobrix/copyright"
changelog tobrix >"$root/usr/share/doc/tobrix/changelog.Debian.gz"
chmod 0644 "$root/usr/share/doc/tobrix/copyright" "$root/usr/share/doc/tobrix/changelog.Debian.gz"
for script in postinst prerm postrm; do
  install -m 0755 "packaging/debian/$script" "$root/DEBIAN/$script"
done
cat >"$work/tobrix.description" <<'EOF'
Description: Corvale ERP to WooCommerce synchronisation service
 Tobrix imports the orders and customers waiting in a WooCommerce shop into
 the Corvale retail ERP (online customers, loyalty members, sales orders and
 payments with their debtor and ledger postings) and publishes the ERP's
 queue of changes to the shop: products and variations, prices, stock, order
 statuses and loyalty points.
 .
 It runs headless under systemd (one instance of tobrix@.service per set of
 service rows), with `tobrix status`, `tobrix requeue` and
 `tobrix check-config` for the administrator.
EOF
libs=$(shlibs -e"$root/usr/bin/tobrix")
# The demo's picture server.
suggests=python3-pyftpdlib control "$root" tobrix "$libs, passwd" "$work/tobrix.description"
build_deb "$root"

# ---- tobrix-gui -----------------------------------------------------------------------------------
if [ -x "$build/tobrix-gui" ]; then
  root="$work/tobrix-gui"
  install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/tobrix-gui"
  install -m 0755 "$build/tobrix-gui" "$root/usr/bin/tobrix-gui"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/tobrix-gui"
  manpage tobrix-gui 1 "User Commands" "the Tobrix service window"
  install -m 0644 "$work/tobrix-gui.1.gz" "$root/usr/share/man/man1/"
  copyright tobrix-gui >"$root/usr/share/doc/tobrix-gui/copyright"
  changelog tobrix-gui >"$root/usr/share/doc/tobrix-gui/changelog.Debian.gz"
  chmod 0644 "$root/usr/share/doc/tobrix-gui/copyright" "$root/usr/share/doc/tobrix-gui/changelog.Debian.gz"
  cat >"$work/tobrix-gui.description" <<'EOF'
Description: Corvale ERP to WooCommerce synchronisation service (window)
 The service window of Tobrix: the same service as `tobrix`, with its
 activity log, a status bar and Start, Stop and Close buttons (Qt 6).
EOF
  libs=$(shlibs -e"$root/usr/bin/tobrix-gui")
  control "$root" tobrix-gui "tobrix (= $version-$revision), $libs" "$work/tobrix-gui.description"
  build_deb "$root"
fi

ls -1 "$out"/tobrix*_"$version-${revision}"_"$arch".deb
