#!/bin/sh
# Breaks the source on purpose and shows whether the tests notice: replaces
# the one occurrence of OLD in FILE by NEW, rebuilds BUILD, runs the tests
# that match REGEX and puts FILE back, also when interrupted.
#
#   tools/try_change.sh build src/files/line_reader.cpp 'lines > 0' 'lines > 1' 'LineReader|RunOutcome'
#
# Prints "caught" when a test failed (or the build did) and "survived" when
# every test passed: a change that survives is a question, what would a
# user see? Run it from the top of a checkout whose build tree is
# configured, and on a tree nobody else edits meanwhile. FILE comes back
# with a new time, so the next build compiles it again.
set -eu
if [ $# -ne 5 ]; then
    echo "usage: $0 BUILD FILE OLD NEW TEST_REGEX" >&2
    exit 2
fi
build=$1 file=$2 old=$3 new=$4 regex=$5
if ! ctest --test-dir "$build" -N -R "$regex" | grep -q '^  Test'; then
    echo "$0: no test in $build matches $regex" >&2
    exit 2
fi
saved=$(mktemp)
cp "$file" "$saved"
restore() { cp "$saved" "$file" && rm -f "$saved"; }
trap restore EXIT
trap 'exit 130' INT TERM
OLD=$old NEW=$new python3 - "$file" <<'EOF'
import os, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
old, new = os.environ["OLD"], os.environ["NEW"]
count = text.count(old)
if count != 1:
    sys.exit(f"{path}: the text to change occurs {count} times, not once")
open(path, "w", encoding="utf-8").write(text.replace(old, new))
EOF
log=$(mktemp)
if ! cmake --build "$build" -j "${JOBS:-4}" >"$log" 2>&1; then
    echo "caught (the build failed): $file: $old -> $new"
    rm -f "$log"
    exit 0
fi
if ctest --test-dir "$build" -R "$regex" -j "${JOBS:-4}" --output-on-failure >"$log" 2>&1; then
    echo "survived: $file: $old -> $new"
else
    echo "caught: $file: $old -> $new"
    grep -E '^\[  FAILED  \]|tests failed|Failed|\*\*\*' "$log" | head -n 20
fi
rm -f "$log"
