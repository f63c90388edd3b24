# shellcheck shell=bash
# Helpers shared by the packaging tests; sourced, not run.
# A test ends with 0 when it passed, 1 when it failed, and 77 when it cannot
# run here (CTest shows it as skipped).

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    echo "SKIP: $*"
    exit 77
}

# Runs kolla without a controlling terminal, so that nothing is drawn on the
# terminal of whoever runs the tests: the screen output then goes nowhere,
# and the run and its report file are the same. Standard output and standard
# error go to the files out and err in the current directory.
run_kolla() {
    local status=0
    if command -v setsid >/dev/null; then
        setsid --wait "$@" </dev/null >out 2>err || status=$?
    else
        "$@" </dev/null >out 2>err || status=$?
    fi
    return "$status"
}

# Checks that the program at $1 compares the two CR LF files of the typical
# run, reports the differing first pair in AUSGABE.TXT in the report layout
# (number between blanks, blank, upper-cased name, colon, blank, line, CR LF),
# writes nothing to standard output, and that a missing file ends the run
# with exit status 53 and leaves the report file alone.
check_program_runs() {
    local kolla=$1 dir status
    dir=$(mktemp -d)
    (
        cd "$dir" || exit 1
        printf 'x = 1\r\ndone\r\n' >a.txt
        printf 'x = 2\r\ndone\r\n' >b.txt

        status=0
        run_kolla "$kolla" a.txt b.txt || status=$?
        [ "$status" -eq 0 ] || fail "$kolla a.txt b.txt: exit status $status, expected 0 ($(cat err))"
        [ ! -s out ] || fail "$kolla wrote to standard output: $(od -c out | head -5)"
        printf ' 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n' >expected
        [ -f AUSGABE.TXT ] || fail "$kolla wrote no AUSGABE.TXT"
        cmp expected AUSGABE.TXT || fail "AUSGABE.TXT differs: $(od -c AUSGABE.TXT | head -8)"

        status=0
        run_kolla "$kolla" a.txt missing.txt || status=$?
        [ "$status" -eq 53 ] || fail "$kolla a.txt missing.txt: exit status $status, expected 53"
        cmp expected AUSGABE.TXT || fail "a run with a missing file changed AUSGABE.TXT"
    ) || { rm -rf "$dir"; return 1; }
    rm -rf "$dir"
}

# Debian's own checks of the package $1, the log in folder $2: no error, no
# warning; informational tags are shown, not refused. Skips the test where
# lintian is missing, everything else having passed.
check_lintian_clean() {
    local deb=$1 out=$2 status=0 tags
    command -v lintian >/dev/null || skip "lintian is not installed; everything else about $deb passed"
    tags=$(lintian --display-info "$deb" 2>"$out/lintian.err") || status=$?
    printf '%s\n' "$tags" >"$out/lintian.log"
    [ "$status" -le 1 ] || fail "lintian failed: $(cat "$out/lintian.err")"
    ! grep -Eq '^(E|W): ' <<<"$tags" || fail "lintian finds errors or warnings:"$'\n'"$tags"
    [ -z "$tags" ] || printf 'lintian:\n%s\n' "$tags"
}

# Renders the manual page file $1 (plain or gzip-compressed) with every
# warning on; any diagnostic fails. mandoc's linter runs as well where it is
# installed.
check_manual_renders() {
    local page=$1 dir source diagnostics
    # mandoc takes the section from the file name, so the copy keeps it.
    dir=$(mktemp -d)
    source=$dir/kolla.1
    case $page in
        *.gz) gzip -dc "$page" >"$source" || fail "cannot decompress $page" ;;
        *) cp "$page" "$source" ;;
    esac
    command -v groff >/dev/null || { rm -rf "$dir"; skip "groff is not installed"; }
    diagnostics=$(groff -ww -man -Tutf8 -z "$source" 2>&1) || fail "groff failed on $page: $diagnostics"
    [ -z "$diagnostics" ] || fail "groff warns about $page: $diagnostics"
    if command -v mandoc >/dev/null; then
        diagnostics=$(mandoc -Tlint -W warning "$source" 2>&1) || fail "mandoc -Tlint on $page: $diagnostics"
        [ -z "$diagnostics" ] || fail "mandoc warns about $page: $diagnostics"
    else
        echo "note: mandoc is not installed; groff alone checked $page"
    fi
    rm -rf "$dir"
}

# The manual page $1 (plain or gzip-compressed) carries in its .TH line the
# version that the program's `--version` line $2 ("kolla VERSION") names.
check_manual_version() {
    local page=$1 version=${2#kolla } title
    case $page in
        *.gz) title=$(gzip -dc "$page" | grep -m1 '^\.TH ') ;;
        *) title=$(grep -m1 '^\.TH ' "$page") ;;
    esac
    [[ $title == *" \"kolla $version\" "* ]] || fail "the manual page's title line '$title' does not name kolla $version"
}
