#!/usr/bin/env bash
# The package of a cross build: CPack builds kolla_VERSION_ARCH.deb for the
# target architecture, whose dependencies name the target's own libc6,
# libstdc++6 and libgcc-s1 with a lowest version (none of the host's cross
# packages, libc6-armhf-cross and the like, which no machine of the target
# has), with the files of the native package; lintian finds no error and no
# warning in it, and its program, run under qemu-user with the cross root
# as the README gives the command, prints its version and compares two
# files. The target's packages are fetched with apt into the build tree;
# where apt cannot fetch them the test is skipped.
# Usage: cross_deb_test.sh BUILD_DIR OUT_DIR VERSION ARCH TRIPLET QEMU
set -u
build=$1 out=$2 version=$3 arch=$4 triplet=$5 qemu=$6
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed, the package cannot be inspected"
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is not installed (Debian: dpkg-dev)"
command -v "$qemu" >/dev/null || skip "$qemu is not installed (Debian: qemu-user)"
bash "$source_dir/tools/target_packages.sh" "$arch" "$build/target-packages" libc6 libstdc++6 libgcc-s1 ||
    skip "the $arch packages libc6, libstdc++6 and libgcc-s1 cannot be fetched"

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack -G DEB failed"; }
deb=$out/kolla_${version}_$arch.deb
[ -f "$deb" ] || fail "no $(basename "$deb") in $out: $(ls "$out")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kolla ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), expected $arch"
# Each of the three once, with a lowest version, and nothing else.
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ +//; s/ .*//' | sort | tr '\n' ' ')
[ "$names" = "libc6 libgcc-s1 libstdc++6 " ] || fail "Depends names $names, not libc6, libgcc-s1 and libstdc++6: $depends"
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\),\ libgcc-s1\ \(\>=\ [0-9.]+\),\ libstdc\+\+6\ \(\>=\ [0-9.]+\)$ ]] ||
    fail "Depends does not give each a lowest version: $depends"

listing=$(dpkg-deb --contents "$deb")
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = $'./usr/bin/kolla\n./usr/share/doc/kolla/changelog.gz\n./usr/share/doc/kolla/copyright\n./usr/share/man/man1/kolla.1.gz' ] ||
    fail "unexpected package contents:"$'\n'"$listing"

tree=$out/tree
dpkg-deb --extract "$deb" "$tree"
program=$tree/usr/bin/kolla
machine=$(readelf --file-header "$program" | sed -nE 's/^ *Machine: *//p')
native=$(readelf --file-header /bin/sh | sed -nE 's/^ *Machine: *//p')
{ [ -n "$machine" ] && [ "$machine" != "$native" ]; } || fail "usr/bin/kolla is built for '$machine', the host's machine"
! readelf --wide --section-headers "$program" | grep -q '\.debug_\|\.comment' || fail "usr/bin/kolla is not stripped"
printf '#!/bin/sh\nexec %s -L /usr/%s "%s" "$@"\n' "$qemu" "$triplet" "$program" >"$out/kolla"
chmod +x "$out/kolla"
first=$("$out/kolla" --version | head -1)
[ "$first" = "kolla $version" ] || fail "$qemu -L /usr/$triplet usr/bin/kolla --version: '$first'"
check_program_runs "$out/kolla" || exit 1
rm -rf "$tree"

check_lintian_clean "$deb" "$out"
echo "PASS: $deb"
