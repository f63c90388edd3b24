#!/usr/bin/env bash
# kolla.exe under wine and the Linux build in one directory keep each other
# out of the report by its lock, whichever comes first: the second run ends
# with 70 and the first one's report comes out as that of a run alone. The
# first run reads a FIFO that the script feeds, so that it holds the report,
# with certainty, while the second runs.
# Usage: report_lock_test.sh LINUX_KOLLA KOLLA_EXE WINE
set -uo pipefail
linux=$(realpath "$1") windows=$(realpath "$2") wine=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

run_linux() { "$linux" "$@"; }
run_windows() { "$wine" "$windows" "$@"; }

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The first build's report of the same input read alone from a file.
report_alone() {
    local first=$1 directory="$work/alone-$1"
    mkdir "$directory"
    (cd "$directory" && printf 'x = 2\r\nmore\r\n' >a.txt && printf 'x = 1\r\n' >b.txt &&
        "$first" a.txt b.txt </dev/null >/dev/null 2>&1 && od -An -c AUSGABE.TXT)
}

run_case() {
    local first=$1 second=$2 directory="$work/$1-first"
    mkdir "$directory"
    cd "$directory" || return
    printf 'x = 1\r\n' >b.txt
    printf 'c\r\n' >c.txt
    mkfifo a.txt
    "$first" a.txt b.txt </dev/null >first.out 2>first.err &
    local first_process=$!
    # Opened for reading as well, so that the open never waits for a run
    # that failed to start.
    exec 3<>a.txt
    printf 'x = 2\r\n' >&3
    # The first run has its report open and locked once a pair is in it.
    for _ in $(seq 1 3000); do
        [ -s AUSGABE.TXT ] && break
        sleep 0.01
    done
    [ -s AUSGABE.TXT ] || fail "$first first: its report stays empty"

    "$second" c.txt b.txt </dev/null >second.out 2>second.err
    local second_code=$?
    printf 'more\r\n' >&3
    exec 3>&-
    wait "$first_process"
    local first_code=$?

    [ "$second_code" = 70 ] || fail "$first first: the second run ends with $second_code, not 70"
    local line
    line=$(grep '^kolla:' second.err | tr -d '\r')
    [[ $line == "kolla: AUSGABE.TXT: "*" (error 70)" ]] || fail "$first first: the second run says '$line'"
    [ "$first_code" = 0 ] || fail "$first first: the first run ends with $first_code"
    [ "$(od -An -c AUSGABE.TXT)" = "$(report_alone "$first")" ] ||
        fail "$first first: its report differs from a run alone"
    cd "$work" || return
}

run_case run_linux run_windows
run_case run_windows run_linux
[ $failures -eq 0 ]
