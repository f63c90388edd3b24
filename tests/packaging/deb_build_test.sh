#!/usr/bin/env bash
# CPack builds one Debian package whose control data and contents are what
# the package should hold: the stripped program in /usr/bin and the
# compressed manual page in /usr/share/man/man1, owned by root, and nothing
# else. The package is left in OUT_DIR for the installation test.
# Usage: deb_build_test.sh BUILD_DIR OUT_DIR VERSION SOURCE_DIR
set -u
build=$1
out=$2
version=$3
source_dir=$4
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed, the package cannot be inspected"

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack -G DEB failed"; }

mapfile -t packages < <(find "$out" -maxdepth 1 -name '*.deb')
[ "${#packages[@]}" -eq 1 ] || fail "expected one .deb in $out, found ${#packages[@]}"
deb=${packages[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "kolla_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kolla ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[[ $(field Depends) == *libc6* ]] || fail "Depends does not name libc6: $(field Depends)"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "Description has no long text: $description"

# Contents: paths, modes and owners.
listing=$(dpkg-deb --contents "$deb")
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = $'./usr/bin/kolla\n./usr/share/man/man1/kolla.1.gz' ] || fail "unexpected package contents:"$'\n'"$listing"
printf '%s\n' "$listing" | awk '$2 != "root/root" { exit 1 }' || fail "files not owned by root:"$'\n'"$listing"
printf '%s\n' "$listing" | grep -q '^-rwxr-xr-x .* \./usr/bin/kolla$' || fail "usr/bin/kolla is not mode 755:"$'\n'"$listing"
printf '%s\n' "$listing" | grep -q '^-rw-r--r-- .* \./usr/share/man/man1/kolla.1.gz$' || fail "the manual page is not mode 644"
printf '%s\n' "$listing" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { exit 1 }' || fail "a directory is not mode 755:"$'\n'"$listing"

# The packaged files themselves.
tree=$out/tree
dpkg-deb --extract "$deb" "$tree"
gzip -dc "$tree/usr/share/man/man1/kolla.1.gz" | cmp - "$source_dir/man/kolla.1" || fail "the packaged manual page is not man/kolla.1"
check_manual_renders "$tree/usr/share/man/man1/kolla.1.gz"
if command -v readelf >/dev/null; then
    ! readelf --section-headers "$tree/usr/bin/kolla" | grep -q '\.debug_' || fail "usr/bin/kolla is not stripped"
fi
check_program_runs "$tree/usr/bin/kolla" || exit 1
rm -rf "$tree"
echo "PASS: $deb"
