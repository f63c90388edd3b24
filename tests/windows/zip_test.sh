#!/usr/bin/env bash
# The Windows zip as its users get it: one folder kolla-VERSION-win64 with
# kolla.exe, README.txt, LICENSE.txt and the example pair, nothing else; its
# texts end every line with CR LF and README.txt is plain ASCII; and the
# commands of README.txt's "Try it", run under wine's cmd in the unpacked
# folder as written, leave the example's report and show exit code 0; its
# batch file tells a difference, no difference and a failure apart.
# Usage: zip_test.sh WINDOWS_BUILD_DIR VERSION WINE
set -uo pipefail
build=$1 version=$2 wine=$3
command -v unzip >/dev/null || { echo "no unzip"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
failed() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAILED: cpack -G ZIP"; exit 1; }
folder=kolla-$version-win64
zip=$work/package/$folder.zip
[ -f "$zip" ] || { ls "$work/package"; echo "FAILED: no $folder.zip"; exit 1; }

listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.txt" "$folder/examples/alt.txt" \
    "$folder/examples/neu.txt" "$folder/kolla.exe" | sort)
[ "$listing" = "$expected" ] || failed "the zip holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"

unzip -q "$zip" -d "$work/unpacked" || { echo "FAILED: unzip"; exit 1; }
top=$work/unpacked/$folder
for text in README.txt LICENSE.txt examples/alt.txt examples/neu.txt; do
    file=$top/$text
    line_feeds=$(tr -cd '\n' <"$file" | wc -c)
    line_ends=$(grep -c $'\r$' "$file")
    if [ "$line_feeds" -eq 0 ] || [ "$line_ends" -ne "$line_feeds" ] || [ -n "$(tail -c 1 "$file")" ]; then
        failed "$text: $line_ends of its $line_feeds lines end with CR LF, or its last line has no end"
    fi
done
! LC_ALL=C grep -q $'[^\t\r -~]' "$top/README.txt" || failed "README.txt holds bytes other than printable ASCII"
grep -q "version $version" "$top/README.txt" || failed "README.txt does not name version $version"

# The commands of README.txt that follow the line starting with $1: the
# indented block after it (empty lines within included), as a batch file $2.
commands_after() {
    awk -v start="$1" 'index($0, start) == 1 { heading = 1; next }
        heading && /^    / { print substr($0, 5); found = 1; next }
        found && /^\r?$/ { print ""; next }
        found { exit }' "$top/README.txt" | tr -d '\r' | sed 's/$/\r/' >"$2"
    [ "$(grep -c . "$2")" -ge 2 ] || failed "README.txt has no commands after \"$1\""
}

commands_after "Try it" "$work/unpacked/recipe.bat"
(cd "$top" && "$wine" cmd /c '..\recipe.bat' </dev/null >"$work/recipe.out" 2>"$work/recipe.err")
status=$?
[ $status -eq 0 ] || failed "cmd ended the recipe with $status"
tr -d '\r' <"$work/recipe.out" | grep -qx 0 || failed "the recipe does not show exit code 0: $(cat "$work/recipe.out")"
printf ' %s\r\n' \
    '5  ALT.TXT: Milch, 2 Liter' '5  NEU.TXT: Milch, 3 Liter' \
    $'6  ALT.TXT: K\x84se: Gouda' $'6  NEU.TXT: K\x84se: Emmentaler' \
    $'9  ALT.TXT: M\x81sli' '9  NEU.TXT: Tee' \
    '11  ALT.TXT: Bitte bis Samstag erledigen.' '11  NEU.TXT: Bitte bis Freitag erledigen.' >"$work/expected"
cmp -s "$work/expected" "$top/examples/AUSGABE.TXT" ||
    failed "the recipe's report differs: $(od -c "$top/examples/AUSGABE.TXT" 2>&1 | head -5)"

# The batch file, in a folder of old.txt and new.txt: a case's preparation and
# the lines its output must hold (| between them) or, after !, must not.
commands_after "In a batch file:" "$work/batch.bat"
cases=(
    "differing files|cp alt.txt old.txt; cp neu.txt new.txt|files differ"
    "identical files|cp alt.txt old.txt; cp alt.txt new.txt|!files differ"
    "a missing file|cp alt.txt old.txt|kolla failed with 53|kolla: new.txt: file not found (error 53)"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name preparation expected <<<"$entry"
    folder_of_case=$work/batch-${name// /-}
    mkdir -p "$folder_of_case" && cp "$top/kolla.exe" "$top/examples/alt.txt" "$top/examples/neu.txt" "$work/batch.bat" \
        "$folder_of_case/"
    (cd "$folder_of_case" && eval "$preparation" && rm alt.txt neu.txt &&
        "$wine" cmd /c batch.bat </dev/null 2>&1 | tr -d '\r' >output)
    IFS='|' read -r -a lines <<<"$expected"
    for line in "${lines[@]}"; do
        if [ "${line:0:1}" = '!' ]; then
            ! grep -qxF -- "${line:1}" "$folder_of_case/output" || failed "batch file, $name: shows '${line:1}'"
        else
            grep -qxF -- "$line" "$folder_of_case/output" ||
                failed "batch file, $name: no line '$line' in:"$'\n'"$(cat "$folder_of_case/output")"
        fi
    done
done
[ $failures -eq 0 ] && echo "PASS: $folder.zip"
[ $failures -eq 0 ]
