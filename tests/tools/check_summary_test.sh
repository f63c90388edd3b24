#!/usr/bin/env bash
# The closing lines of make check, from kept suite outputs: for each case
# the suite's output and exit status, and the line the summary must print
# for it; a suite that failed or did not run makes the summary fail.
# Usage: check_summary_test.sh SOURCE_DIR
set -u
summary=$1/tools/check_summary.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# suite | status (- for not run) | output, \n between lines | expected line
cases=(
    'normal|0|100% tests passed, 0 tests failed out of 640\n\nThe following tests did not run:\n\t629 - packaging.deb_install (Skipped)|passed (100% tests passed, 0 tests failed out of 640, 1 skipped)'
    'sanitize|2|90% tests passed, 1 tests failed out of 10\nThe following tests FAILED:|FAILED (90% tests passed, 1 tests failed out of 10)'
    'windows|-||not run'
    'fuzz|0|fuzz input_lines: 5000 executions in 20 s, no failure\nfuzz console: 700 executions in 20 s, no failure|passed (input_lines 5000 runs, console 700 runs)'
    'fuzz|0|fuzz: no clang 16 or later with libFuzzer found (Debian: clang-16)\nfuzz: skipped|skipped (no clang 16 or later with libFuzzer found (Debian: clang-16))'
    'format|0||passed (no formatting difference)'
    'format|0|note: clang-format-16 is not installed; formatting not checked|skipped (note: clang-format-16 is not installed; formatting not checked)'
    'tidy|2|x.cpp:1:1: warning: bad\nclang-tidy found problems; see build/clang-tidy.log|FAILED (clang-tidy found problems; see build/clang-tidy.log)'
    'tidy|0|clang-tidy: no findings|passed (clang-tidy: no findings)'
    'cross|0|100% tests passed, 0 tests failed out of 700\nnote: qemu-s390x is not installed (Debian: qemu-user); s390x not tested\ncross: i386 passed 700, arm64 passed 690, s390x skipped|passed (i386 passed 700, arm64 passed 690, s390x skipped)'
    'cross|1|cross: i386 FAILED 3 of 700, arm64 passed 690|FAILED (i386 FAILED 3 of 700, arm64 passed 690)'
    "leftovers|0|leftovers: /tmp and HOME as found, the suite's temporary folder empty|passed (/tmp and HOME as found, the suite's temporary folder empty)"
    "leftovers|0|note: no listing from the start of make check; /tmp and HOME not compared|skipped (note: no listing from the start of make check; /tmp and HOME not compared)"
    "leftovers|1|the suite left these behind:\n  /tmp/tmux-0\nleftovers: 1 entries left in /tmp, HOME or the suite's temporary folder\nmake[1]: *** [Makefile:142: check-leftovers] Error 1|FAILED (1 entries left in /tmp, HOME or the suite's temporary folder)"
    'cross|0|note: i686-linux-gnu-g++ is not installed (Debian: g++-i686-linux-gnu); i386 not tested\ncross: i386 skipped\nnote: no architecture could be tested|skipped (i386 skipped)'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r suite status output expected <<<"$entry"
    logs=$work/logs
    rm -rf "$logs" && mkdir -p "$logs"
    printf '%b\n' "$output" >"$logs/$suite.log"
    [ "$status" = - ] || echo "$status" >"$logs/$suite.status"
    shown=$(bash "$summary" "$logs" "$suite")
    code=$?
    line=$(printf '%s\n' "$shown" | tail -1 | sed -E 's/^ +//')
    want="$suite: $expected"
    if [ "$(printf '%s' "$line" | tr -s ' ')" != "$(printf '%s' "$want" | tr -s ' ')" ]; then
        echo "FAILED: $suite, status $status: the summary says '$line', not '$want'"
        failures=$((failures + 1))
    fi
    case $expected in
        passed* | skipped*) wanted_code=0 ;;
        *) wanted_code=1 ;;
    esac
    if [ $code -ne $wanted_code ]; then
        echo "FAILED: $suite, status $status: the summary ends with $code, not $wanted_code"
        failures=$((failures + 1))
    fi
done

# Several suites: one line each, in the order given, after a heading.
logs=$work/all
mkdir -p "$logs"
for suite in format tidy; do echo 0 >"$logs/$suite.status"; : >"$logs/$suite.log"; done
shown=$(bash "$summary" "$logs" format tidy)
if [ "$(printf '%s\n' "$shown" | sed -E 's/ +/ /g')" != $'make check:\n format: passed (no formatting difference)\n tidy: passed (no finding)' ]; then
    echo "FAILED: the summary of two suites is:"$'\n'"$shown"
    failures=$((failures + 1))
fi
[ $failures -eq 0 ]
