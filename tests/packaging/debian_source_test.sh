#!/usr/bin/env bash
# The source package in debian/: dpkg-source builds it from a copy of the
# source tree, and dpkg-buildpackage -us -uc -b its binary packages there,
# running the unit tests at build time; the package holds the files of the
# CPack package, its program runs, and lintian --pedantic finds nothing but
# information in the source and the binaries. A second build in
# another folder, later, in another time zone and with another umask, and
# with nocheck, gives the same bytes: the package is reproducible, and the
# tests at build time change nothing in it. Where they differ, diffoscope
# (where installed) or cmp shows where.
# Usage: debian_source_test.sh OUT_DIR SOURCE_DIR VERSION
set -u
out=$1 source_dir=$2 version=$3
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

command -v dpkg-buildpackage >/dev/null || skip "dpkg-buildpackage is not installed (Debian: dpkg-dev)"
command -v dh >/dev/null || skip "dh is not installed (Debian: debhelper); the source package is not built"
jobs=${KOLLA_PACKAGE_JOBS:-2}

# debian/ keeps copies of the changelog and the copyright, as lintian wants
# files there, not links: they must stay the CPack package's.
for file in changelog copyright; do
    cmp "$source_dir/debian/$file" "$source_dir/packaging/$file" ||
        fail "debian/$file differs from packaging/$file"
done

rm -rf "$out"
mkdir -p "$out/tmp"
# lintian and the build keep their temporary files here.
export TMPDIR=$out/tmp

# A copy of the tree as it is, uncommitted changes included, without build
# trees: dpkg-buildpackage cleans the tree it builds and writes beside it.
copy_source() {
    local target=$1
    mkdir -p "$target"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
            tar --null -T - -cf -) | tar -xf - -C "$target"
    else
        tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=AUSGABE.TXT -cf - . | tar -xf - -C "$target"
    fi
}

# build FOLDER DEB_BUILD_OPTIONS [source]: the packages in FOLDER, the log
# beside it; with "source" the source package as well, from the clean copy.
build() {
    local folder=$1 options=$2
    copy_source "$folder/kolla-$version" || fail "cannot copy the source to $folder"
    if [ "${3:-}" = source ]; then
        (cd "$folder" && dpkg-source --build "kolla-$version") >"$folder/source.log" 2>&1 ||
            { cat "$folder/source.log"; fail "dpkg-source --build failed"; }
    fi
    (cd "$folder/kolla-$version" && DEB_BUILD_OPTIONS="$options parallel=$jobs" dpkg-buildpackage -us -uc -b) \
        >"$folder/build.log" 2>&1 || { tail -40 "$folder/build.log"; fail "dpkg-buildpackage in $folder failed"; }
}

arch=$(dpkg --print-architecture)
first=$out/first
build "$first" "" source
grep -Eq '^[0-9]+% tests passed, 0 tests failed out of [1-9]' "$first/build.log" ||
    fail "the unit tests did not run at build time: $(grep -E 'tests passed|No tests' "$first/build.log")"
deb=$first/kolla_${version}_$arch.deb
[ -f "$deb" ] || fail "no $(basename "$deb") in $first: $(ls "$first")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kolla ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ $(field Depends) == *"libc6 (>= "* ]] || fail "Depends does not name libc6: $(field Depends)"
listing=$(dpkg-deb --contents "$deb")
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = $'./usr/bin/kolla\n./usr/share/doc/kolla/changelog.gz\n./usr/share/doc/kolla/copyright\n./usr/share/man/man1/kolla.1.gz' ] ||
    fail "unexpected package contents:"$'\n'"$listing"
tree=$first/tree
dpkg-deb --extract "$deb" "$tree"
[ "$("$tree/usr/bin/kolla" --version | head -1)" = "kolla $version" ] || fail "kolla --version: $("$tree/usr/bin/kolla" --version | head -1)"
check_program_runs "$tree/usr/bin/kolla" || exit 1
check_manual_version "$tree/usr/share/man/man1/kolla.1.gz" "kolla $version"
# lintian cannot tell a program whose calls need no checks from one built
# without them: the compiler was asked for them.
grep -Eq -- '-D_FORTIFY_SOURCE=2 .*-c [^ ]*/src/' "$first/build.log" || fail "the program was not built with -D_FORTIFY_SOURCE=2"

if command -v lintian >/dev/null; then
    status=0
    tags=$(lintian --pedantic --display-info "$first/kolla_$version.dsc" "$first/kolla_${version}_$arch.changes" \
        2>"$out/lintian.err") || status=$?
    printf '%s\n' "$tags" >"$out/lintian.log"
    [ "$status" -le 1 ] || fail "lintian failed: $(cat "$out/lintian.err")"
    ! grep -Eq '^(E|W|P): ' <<<"$tags" || fail "lintian --pedantic finds errors, warnings or pedantic tags:"$'\n'"$tags"
    [ -z "$tags" ] || printf 'lintian:\n%s\n' "$tags"
else
    echo "note: lintian is not installed; the source package's binaries are not linted"
fi

second=$out/second/in/another/folder
(umask 002 && TZ=Pacific/Kiritimati build "$second" nocheck)
different=0
for package in "kolla_${version}_$arch.deb" "kolla-dbgsym_${version}_$arch.deb"; do
    [ -f "$first/$package" ] || continue
    cmp "$first/$package" "$second/$package" && continue
    different=1
    if command -v diffoscope >/dev/null; then
        diffoscope "$first/$package" "$second/$package" | head -60
    else
        echo "note: diffoscope is not installed (Debian: diffoscope); cmp -l:"
        cmp -l "$first/$package" "$second/$package" | head -20
    fi
done
[ "$different" -eq 0 ] || fail "two builds of the source package give different packages"
rm -rf "$out/first/tree" "$out/tmp"
echo "PASS: $deb, the same from a second build"
