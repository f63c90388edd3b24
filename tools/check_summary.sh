#!/usr/bin/env bash
# The closing lines of `make check`: one line for each suite saying whether
# it passed and what ran, from the output that the makefile kept of it.
#
# Usage: tools/check_summary.sh LOG_DIR SUITE...
#   LOG_DIR/SUITE.log     everything the suite printed
#   LOG_DIR/SUITE.status  its exit status; missing when it did not run
# Exits 0 when every suite passed, 1 otherwise.
set -u
logs=$1
shift

# What a suite's output says about its run, in a few words.
details() {
    local suite=$1 log=$2 line skipped
    case $suite in
        normal | sanitize | windows)
            line=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
            skipped=$(grep -c '(Skipped)$' "$log")
            [ "$skipped" -eq 0 ] || line="$line, $skipped skipped"
            printf '%s' "${line:-no test ran}"
            ;;
        fuzz)
            line=$(grep -E '^fuzz: ' "$log" | head -1)
            if [ -n "$line" ]; then
                printf '%s' "${line#fuzz: }"
            else
                sed -nE 's/^fuzz ([a-z_]+): ([0-9?]+) executions .*/\1 \2 runs/p' "$log" | paste -sd , - | sed 's/,/, /g'
            fi
            ;;
        format)
            line=$(grep -E '^note: ' "$log" | tail -1)
            printf '%s' "${line:-no formatting difference}"
            ;;
        tidy)
            line=$(grep -E '^(note: |clang-tidy)' "$log" | tail -1)
            printf '%s' "${line:-no finding}"
            ;;
        leftovers)
            line=$(grep -E '^(note|leftovers): ' "$log" | tail -1)
            printf '%s' "${line#leftovers: }"
            ;;
        cross)
            line=$(grep -E '^cross: ' "$log" | tail -1)
            printf '%s' "${line#cross: }"
            ;;
        *) tail -1 "$log" ;;
    esac
}

echo "make check:"
failed=0
for suite in "$@"; do
    log=$logs/$suite.log
    if [ ! -f "$logs/$suite.status" ]; then
        result="not run"
        failed=1
    elif [ "$(cat "$logs/$suite.status")" -eq 0 ]; then
        # A suite whose tool is missing says so and passes without a check;
        # the cross suite is skipped when no architecture could be tested.
        if [ "$suite" = cross ]; then
            skip='^note: no architecture could be tested'
        else
            skip='^(note: |fuzz: skipped)'
        fi
        if grep -qE "$skip" "$log"; then result=skipped; else result=passed; fi
        result="$result ($(details "$suite" "$log"))"
    else
        result="FAILED ($(details "$suite" "$log"))"
        failed=1
    fi
    printf '  %-9s %s\n' "$suite:" "$result"
done
exit $failed
