#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives exactly the program, its
# manual page, copyright and changelog; the installed program runs, and the
# installed page is the one the build made, with the project's version,
# found by man(1) and rendered without a warning.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source_dir=$2
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

# Exactly these files, nothing else (no test programs, no libraries).
installed=$(cd "$prefix" && find . -type f -o -type l | sort)
case $installed in
    $'./bin/kolla\n./share/doc/kolla/changelog.gz\n./share/doc/kolla/copyright\n./share/man/man1/kolla.1.gz') ;;
    $'./bin/kolla\n./share/doc/kolla/changelog\n./share/doc/kolla/copyright\n./share/man/man1/kolla.1') ;;
    *) fail "unexpected installed files:"$'\n'"$installed" ;;
esac
[ -x "$prefix/bin/kolla" ] || fail "bin/kolla is not executable"

page=$(ls "$prefix"/share/man/man1/kolla.1*)
case $page in
    *.gz) gzip -dc "$page" | cmp - "$build/man/kolla.1" || fail "the installed manual page is not the one built" ;;
    *) cmp "$page" "$build/man/kolla.1" || fail "the installed manual page is not the one built" ;;
esac
cmp "$prefix/share/doc/kolla/copyright" "$source_dir/packaging/copyright" || fail "the installed copyright is not packaging/copyright"
check_manual_version "$page" "$("$prefix/bin/kolla" --version | head -1)"
check_manual_renders "$page"

if command -v man >/dev/null; then
    found=$(man -M "$prefix/share/man" -w kolla 2>&1) || fail "man does not find the page under $prefix/share/man: $found"
    [ "$found" = "$page" ] || fail "man finds $found instead of $page"
fi

check_program_runs "$prefix/bin/kolla" || exit 1
echo "PASS: installed into $prefix"
