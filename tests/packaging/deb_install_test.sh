#!/usr/bin/env bash
# The package built by the package test installs with dpkg, gives a working
# /usr/bin/kolla and its manual page, and removes again without leaving a
# file behind. It changes the system, so it runs only when KOLLA_SYSTEM_TESTS=1
# asks for it, as root, with dpkg, and only where no kolla package is
# installed already.
# Usage: deb_install_test.sh OUT_DIR
set -u
out=$1
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

[ "${KOLLA_SYSTEM_TESTS:-}" = 1 ] || skip "installs a package system-wide: only with KOLLA_SYSTEM_TESTS=1"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null || skip "dpkg is not installed"
status=$(dpkg-query --show --showformat='${db:Status-Status}' kolla 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || skip "a kolla package is installed already ($status); leaving it alone"

mapfile -t packages < <(find "$out" -maxdepth 1 -name 'kolla_*.deb')
[ "${#packages[@]}" -eq 1 ] || fail "expected one package in $out, found ${#packages[@]}"
deb=${packages[0]}

# Whatever happens below, the system is left without the package.
installed=no
cleanup() {
    if [ "$installed" = yes ]; then
        dpkg --remove kolla >/dev/null 2>&1 || dpkg --purge kolla >/dev/null 2>&1
    fi
}
trap cleanup EXIT

dpkg --install "$deb" >"$out/dpkg-install.log" 2>&1 || { cat "$out/dpkg-install.log"; fail "dpkg --install failed"; }
installed=yes
[ "$(dpkg-query --show --showformat='${db:Status-Abbrev}' kolla)" = "ii " ] || fail "dpkg does not list kolla as installed"

program=$(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin command -v kolla) || fail "kolla is not on the PATH after installation"
[ "$program" = /usr/bin/kolla ] || [ "$program" = /bin/kolla ] || fail "kolla is found at $program, not /usr/bin/kolla"
check_program_runs "$program" || exit 1

# Debian images for containers may drop manual pages at installation
# (dpkg path-exclude); where the page was installed, man must find it.
if [ -e /usr/share/man/man1/kolla.1.gz ] && command -v man >/dev/null; then
    found=$(man -w kolla 2>&1) || fail "man does not find the installed page: $found"
    [ "$found" = /usr/share/man/man1/kolla.1.gz ] || fail "man finds $found"
    check_manual_renders /usr/share/man/man1/kolla.1.gz
elif ! grep -rqs 'path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
    fail "the manual page was not installed"
fi

files=$(dpkg-query --listfiles kolla | sort)
dpkg --remove kolla >"$out/dpkg-remove.log" 2>&1 || { cat "$out/dpkg-remove.log"; fail "dpkg --remove failed"; }
installed=no
status=$(dpkg-query --show --showformat='${db:Status-Status}' kolla 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after dpkg --remove the package status is $status"
while IFS= read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left behind after removal"
done <<<"$files"
echo "PASS: $deb installed, run and removed"
