#!/usr/bin/env bash
# CPack builds one Debian package whose control data and contents are what
# the package should hold: the stripped, hardened program in /usr/bin, the
# compressed manual page in /usr/share/man/man1, the copyright and the
# changelog in /usr/share/doc/kolla, owned by root, and nothing else; lintian
# finds no error and no warning in it. The package is left in OUT_DIR for the
# installation test.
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
# The project maintains itself; no person stands for it.
[[ $(field Maintainer) == "the kolla authors <"* ]] || fail "Maintainer is not the kolla authors: $(field Maintainer)"
[[ $(field Depends) == *libc6* ]] || fail "Depends does not name libc6: $(field Depends)"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "Description has no long text: $description"

# Contents: paths, modes and owners.
listing=$(dpkg-deb --contents "$deb")
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = $'./usr/bin/kolla\n./usr/share/doc/kolla/changelog.gz\n./usr/share/doc/kolla/copyright\n./usr/share/man/man1/kolla.1.gz' ] || fail "unexpected package contents:"$'\n'"$listing"
printf '%s\n' "$listing" | awk '$2 != "root/root" { exit 1 }' || fail "files not owned by root:"$'\n'"$listing"
printf '%s\n' "$listing" | grep -q '^-rwxr-xr-x .* \./usr/bin/kolla$' || fail "usr/bin/kolla is not mode 755:"$'\n'"$listing"
for document in usr/share/man/man1/kolla.1.gz usr/share/doc/kolla/copyright usr/share/doc/kolla/changelog.gz; do
    printf '%s\n' "$listing" | grep -q "^-rw-r--r-- .* \./$document\$" || fail "$document is not mode 644"
done
printf '%s\n' "$listing" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { exit 1 }' || fail "a directory is not mode 755:"$'\n'"$listing"

# The packaged files themselves.
tree=$out/tree
dpkg-deb --extract "$deb" "$tree"
gzip -dc "$tree/usr/share/man/man1/kolla.1.gz" | cmp - "$build/man/kolla.1" || fail "the packaged manual page is not the one built"
check_manual_version "$tree/usr/share/man/man1/kolla.1.gz" "kolla $version"
check_manual_renders "$tree/usr/share/man/man1/kolla.1.gz"
[ "$("$tree/usr/bin/kolla" --version | head -1)" = "kolla $version" ] || fail "kolla --version: $("$tree/usr/bin/kolla" --version | head -1)"

# Machine-readable copyright; a changelog whose newest entry is this version.
cmp "$tree/usr/share/doc/kolla/copyright" "$source_dir/packaging/copyright" || fail "the packaged copyright is not packaging/copyright"
head -1 "$tree/usr/share/doc/kolla/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format"
newest=$(gzip -dc "$tree/usr/share/doc/kolla/changelog.gz" | head -1)
[[ $newest == "kolla ($version) "* ]] || fail "the changelog's newest entry is '$newest', not version $version"

# Stripped, without the compilers' notes, and built with the hardening flags.
if command -v readelf >/dev/null; then
    program=$tree/usr/bin/kolla
    sections=$(readelf --wide --section-headers "$program")
    ! grep -q '\.debug_' <<<"$sections" || fail "usr/bin/kolla is not stripped"
    ! grep -q '\.comment' <<<"$sections" || fail "usr/bin/kolla keeps its .comment section"
    readelf --file-header "$program" | grep -q 'Type: *DYN' || fail "usr/bin/kolla is not a position-independent executable"
    readelf --wide --program-headers "$program" | grep -q GNU_RELRO || fail "usr/bin/kolla has no read-only relocations"
    readelf --dynamic "$program" | grep -q 'BIND_NOW' || fail "usr/bin/kolla does not bind its symbols at start"
    readelf --wide --dyn-syms "$program" | grep -q '__stack_chk_fail' || fail "usr/bin/kolla is built without the stack protector"
fi
check_program_runs "$tree/usr/bin/kolla" || exit 1
rm -rf "$tree"

check_lintian_clean "$deb" "$out"
echo "PASS: $deb"
