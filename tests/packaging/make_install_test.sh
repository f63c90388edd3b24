#!/usr/bin/env bash
# The makefile's targets for users, on a build tree of their own in a
# temporary directory: `make install` stages under DESTDIR the program, its
# manual page and under share/doc/kolla the README with its picture, the
# licence, the copyright and the changelog, below /usr/local or the PREFIX given, and the
# staged program runs; `make uninstall` with the same variables removes
# those files and the documentation folder and leaves every other file;
# `make deb` leaves one package of this version in the build tree, the
# same bytes from a build tree elsewhere.
# Usage: make_install_test.sh SOURCE_DIR VERSION
set -u
source_dir=$1
version=$2
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Variables of a make that runs the suite are not this test's.
unset MAKEFLAGS MFLAGS MAKELEVEL PREFIX DESTDIR
run_make() {
    make -C "$source_dir" EXAMPLE_BUILD="$work/build" JOBS=4 "$@" >>"$work/make.log" 2>&1 ||
        { tail -30 "$work/make.log"; fail "make $*"; }
}

# The files below a directory, relative to it.
files_below() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }

expected_files() {
    local prefix=${1#/} page=share/man/man1/kolla.1.gz changelog=share/doc/kolla/changelog.gz
    if ! command -v gzip >/dev/null; then page=${page%.gz} changelog=${changelog%.gz}; fi
    printf '%s\n' "$prefix/bin/kolla" "$prefix/$page" "$prefix/share/doc/kolla/README.md" \
        "$prefix/share/doc/kolla/docs/example-screen.png" "$prefix/share/doc/kolla/LICENSE" "$prefix/share/doc/kolla/copyright" "$prefix/$changelog" | sort
}

# PREFIX left at its default, and given.
for prefix in "" /opt/kolla; do
    root=$work/root${prefix//\//-}
    if [ -z "$prefix" ]; then
        run_make install DESTDIR="$root"
        prefix=/usr/local
    else
        run_make install DESTDIR="$root" PREFIX="$prefix"
    fi
    [ "$(files_below "$root")" = "$(expected_files "$prefix")" ] ||
        fail "make install with PREFIX $prefix staged:"$'\n'"$(files_below "$root")"
    cmp "$root$prefix/share/doc/kolla/README.md" "$source_dir/README.md" || fail "the installed README is not README.md"
    cmp "$root$prefix/share/doc/kolla/LICENSE" "$source_dir/LICENSE" || fail "the installed licence is not LICENSE"
    # Every picture the installed README shows is there, at the path it names.
    grep -o '](docs/[^)]*)' "$root$prefix/share/doc/kolla/README.md" | sed 's/^](//; s/)$//' | while IFS= read -r picture; do
        cmp "$root$prefix/share/doc/kolla/$picture" "$source_dir/$picture" || fail "the README's picture $picture"
    done || exit 1
    [ "$("$root$prefix/bin/kolla" --version | head -1)" = "kolla $version" ] || fail "the installed kolla --version"
    check_program_runs "$root$prefix/bin/kolla" || exit 1
done

# Uninstalling: the installed files go, a file of someone else's stays.
root=$work/root-opt-kolla
echo "another program" >"$root/opt/kolla/bin/other"
run_make uninstall DESTDIR="$root" PREFIX=/opt/kolla
[ "$(files_below "$root")" = opt/kolla/bin/other ] || fail "make uninstall left:"$'\n'"$(files_below "$root")"
[ ! -e "$root/opt/kolla/share/doc/kolla" ] || fail "make uninstall left the folder share/doc/kolla"

run_make deb
mapfile -t packages < <(find "$work/build" -maxdepth 1 -name '*.deb')
[ "${#packages[@]}" -eq 1 ] || fail "make deb left ${#packages[@]} packages in the build tree"
if command -v dpkg >/dev/null; then
    [ "$(basename "${packages[0]}")" = "kolla_${version}_$(dpkg --print-architecture).deb" ] ||
        fail "make deb made $(basename "${packages[0]}")"
fi

# Built again in another folder a second later, the package has the same
# bytes: the program keeps no path of its trees, the package's files carry
# the changelog's time.
sleep 1
make -C "$source_dir" EXAMPLE_BUILD="$work/elsewhere/build" JOBS=4 deb >>"$work/make.log" 2>&1 ||
    { tail -30 "$work/make.log"; fail "make deb in another folder"; }
again=$work/elsewhere/build/$(basename "${packages[0]}")
if ! cmp "${packages[0]}" "$again"; then
    command -v diffoscope >/dev/null && diffoscope "${packages[0]}" "$again" | head -60
    fail "make deb in another folder gives another package"
fi
echo "PASS: make install, uninstall and deb"
