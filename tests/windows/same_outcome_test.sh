#!/usr/bin/env bash
# kolla.exe under wine, with no console, against the Linux build: for each
# case both run in a directory of their own holding the example pair, and
# must end with the same exit code, leave the same AUSGABE.TXT (the same
# bytes, or the same absence, or the same directory) and give a script the
# same line on standard error.
# Usage: same_outcome_test.sh LINUX_KOLLA KOLLA_EXE EXAMPLES_DIR WINE
set -uo pipefail
linux=$1 windows=$2 examples=$3 wine=$4
# Names are typed in UTF-8, as in most sessions; wine reads them the same way.
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'chattr -i "$work"/*/AUSGABE.TXT 2>/dev/null; rm -rf "$work"' EXIT
failures=0

# A file that even root cannot write: the immutable flag for root, the
# permission bits for anybody else.
make_read_only() {
    echo "an earlier report" > AUSGABE.TXT
    if [ "$(id -u)" -eq 0 ]; then chattr +i AUSGABE.TXT 2>/dev/null || return 77; else chmod 444 AUSGABE.TXT; fi
}

# What a run left: its exit code, the report file and the line for scripts
# (wine's own messages left out).
outcome() {
    local directory=$1 code=$2 errors=$3
    printf 'exit %s\n' "$code"
    grep '^kolla:' "$errors" | tr -d '\r'
    if [ -d "$directory/AUSGABE.TXT" ]; then echo "report: a directory"
    elif [ -f "$directory/AUSGABE.TXT" ]; then printf 'report: '; od -An -c "$directory/AUSGABE.TXT"
    else echo "report: none"; fi
}

# name | preparation | arguments
cases=(
    "example pair|:|alt.txt neu.txt"
    "names in any letter case|:|ALT.TXT Neu.Txt"
    "missing file|:|alt.txt fehlt.txt"
    "one name|:|alt.txt"
    "serial port|:|COM1: neu.txt"
    "printer|:|alt.txt lpt1:"
    "words after the first joined into the second name|:|alt.txt neu.txt extra.txt"
    "report file is a directory|mkdir AUSGABE.TXT|alt.txt neu.txt"
    "first name a directory|mkdir folder|folder neu.txt"
    "report file is read-only|make_read_only|alt.txt neu.txt"
    "report file is also an input|cp neu.txt AUSGABE.TXT|alt.txt AUSGABE.TXT"
    "name with a letter of code page 437|cp alt.txt müsli.txt|müsli.txt neu.txt"
    $'name with control bytes|:|alt.txt \e]2;TITLE\a\e[2Jx.txt'
    "name with a character code page 437 lacks|:|alt.txt neu€.txt"
)
# Linux takes that name as the bytes it is, so only there the reasons differ.
lacking="name with a character code page 437 lacks"
for entry in "${cases[@]}"; do
    IFS='|' read -r name preparation arguments <<<"$entry"
    read -r -a words <<<"$arguments"
    skipped=0
    for host in linux windows; do
        mkdir -p "$work/$host" && cp "$examples/alt.txt" "$examples/neu.txt" "$work/$host/"
        (cd "$work/$host" && eval "$preparation") || { skipped=1; break; }
        if [ $host = linux ]; then
            (cd "$work/$host" && "$linux" "${words[@]}" </dev/null >"$work/$host.out" 2>"$work/$host.err")
        else
            (cd "$work/$host" && "$wine" "$windows" "${words[@]}" </dev/null >"$work/$host.out" 2>"$work/$host.err")
        fi
        outcome "$work/$host" $? "$work/$host.err" >"$work/$host.outcome"
    done
    if [ $skipped -eq 1 ]; then
        echo "skipped: $name (cannot prepare it here)"
    elif [ "$name" = "$lacking" ] && ! diff -u --label linux --label windows <(grep -v '^kolla:' "$work/linux.outcome") \
        <(grep -v '^kolla:' "$work/windows.outcome"); then
        echo "FAILED: $name"
        failures=$((failures + 1))
    elif [ "$name" != "$lacking" ] && ! diff -u --label linux --label windows "$work/linux.outcome" "$work/windows.outcome"; then
        echo "FAILED: $name"
        failures=$((failures + 1))
    elif ! grep -q '^exit 0$' "$work/windows.outcome" && [ -s "$work/windows.out" ]; then
        echo "FAILED: $name: a failing run wrote to standard output"
        failures=$((failures + 1))
    fi
    chattr -i "$work"/*/AUSGABE.TXT 2>/dev/null
    rm -rf "${work:?}/linux" "${work:?}/windows"
done

# The DOS rules cannot take the name: standard error says why, the name
# spelt in code page 437 with a question mark for what it lacks.
if ! grep -q "'neu?.txt': the name holds a character that code page 437 lacks (error 53)" "$work/windows.err"; then
    echo "FAILED: no reason on standard error for a name code page 437 cannot spell:"
    cat "$work/windows.err"
    failures=$((failures + 1))
fi
# A quoted path with a blank, as cmd passes it: the Windows command line's
# own rules keep it one name.
quoted="${WINEPREFIX:-$HOME/.wine}/drive_c/users/Public/Kolla Test"
if mkdir -p "$quoted" 2>/dev/null && cp "$examples/alt.txt" "$quoted/"; then
    mkdir -p "$work/quoted" && cp "$examples/neu.txt" "$work/quoted/"
    (cd "$work/quoted" && "$wine" "$windows" 'C:\Users\Public\Kolla Test\alt.txt' neu.txt </dev/null >/dev/null 2>&1)
    code=$?
    first=$(head -n 1 "$work/quoted/AUSGABE.TXT" 2>/dev/null | tr -d '\r')
    if [ $code -ne 0 ] || [ "$first" != ' 5  C:\USERS\PUBLIC\KOLLA TEST\ALT.TXT: Milch, 2 Liter' ]; then
        echo "FAILED: a quoted path with a blank: exit $code, first report line: $first"
        failures=$((failures + 1))
    fi
    rm -rf "$quoted"
else
    echo "skipped: a quoted path with a blank (no C:\\Users\\Public in the wine prefix)"
fi
[ $failures -eq 0 ]
