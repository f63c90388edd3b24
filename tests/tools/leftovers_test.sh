#!/usr/bin/env bash
# The check that make check ends with: in stand-ins for /tmp, HOME and the
# suite's temporary folder, what is made between the listing and the
# comparison, and whether the check must find it.
# Usage: leftovers_test.sh SOURCE_DIR
set -u
leftovers=$1/tools/leftovers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The suite's wine prefix, and the name wine gives its server folder.
mkdir -p "$work/tree/build-windows/wine-prefix"
ours=$(stat -c '%d %i' "$work/tree/build-windows/wine-prefix" | { read -r device inode; printf 'server-%x-%x' "$device" "$inode"; })

# made after the listing (paths: tmp/, home/, suite/; a trailing / makes a
# folder) | expected: "as found" or the entries the check must name
cases=(
    '|as found'
    'tmp/cc1234.s tmp/tmp.Ab12Cd/ tmp/kolla-test-Ab12Cd/ home/.bash_history home/.cache/pip/|as found'
    # Another job's: in /tmp they cannot be told from the suite's own.
    'tmp/tmux-0/ tmp/mldbm-elf-Ab12Cd tmp/wine-Zz99Yy/server-fe00-1/lock|as found'
    "tmp/wine-Ab12Cd/$ours/lock|tmp/wine-Ab12Cd/$ours"
    'home/.wine/|home/.wine'
    'home/.local/share/applications/wine/|home/.local/share/applications'
    'home/.config/menus/|home/.config/menus'
    'suite/tmux-0/|suite/tmux-0'
    'suite/mldbm-elf-Ab12Cd|suite/mldbm-elf-Ab12Cd'
    'tmp/cc1234.s suite/kolla-files-x home/kolla-test/|home/kolla-test suite/kolla-files-x'
)
make_entries() {
    local entry
    for entry in "$@"; do
        case $entry in
            */) mkdir -p "$work/$entry" ;;
            *) mkdir -p "$(dirname "$work/$entry")" && : >"$work/$entry" ;;
        esac
    done
}
for entry in "${cases[@]}"; do
    IFS='|' read -r made expected <<<"$entry"
    rm -rf "${work:?}"/tmp "${work:?}"/home "${work:?}"/suite
    # What was there before the listing stays out of it, tool names included.
    make_entries tmp/ home/ suite/ tmp/mldbm-elf-earlier tmp/.X11-unix/ home/.config/ home/.cache/ \
        "tmp/wine-Earlier/$ours/"
    LEFTOVERS_TMP=$work/tmp LEFTOVERS_HOME=$work/home bash "$leftovers" record "$work/list"
    read -r -a entries <<<"$made"
    make_entries "${entries[@]}"
    output=$(LEFTOVERS_TMP=$work/tmp LEFTOVERS_HOME=$work/home bash "$leftovers" compare "$work/list" "$work/suite" \
        "$work/tree")
    status=$?
    if [ "$expected" = "as found" ]; then
        if [ $status -ne 0 ] || [ "$(tail -1 <<<"$output")" != "leftovers: /tmp and HOME as found, the suite's temporary folder empty" ]; then
            echo "FAILED: after '$made' the check says (status $status):"$'\n'"$output"
            failures=$((failures + 1))
        fi
        continue
    fi
    named=$(grep '^  ' <<<"$output" | sed "s|^  $work/||" | paste -sd ' ' -)
    if [ $status -ne 1 ] || [ "$named" != "$expected" ]; then
        echo "FAILED: after '$made' the check names '$named' (status $status), not '$expected':"$'\n'"$output"
        failures=$((failures + 1))
    fi
done

# Without a listing, as `make check-leftovers` alone, it says so and passes.
output=$(bash "$leftovers" compare "$work/no-such-list" "$work/suite" "$work/tree")
if [ $? -ne 0 ] || [[ $output != note:* ]]; then
    echo "FAILED: without a listing the check says: $output"
    failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
