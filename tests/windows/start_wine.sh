#!/usr/bin/env bash
# Makes the wine prefix named by WINEPREFIX when it is missing, and the
# folders given as HOME and TMPDIR, and leaves its server running until
# `wineserver -k`, so that the tests that follow find wine's services up. Usage: start_wine.sh WINE WINESERVER
set -euo pipefail
wine=$1
wineserver=$2
mkdir -p "$WINEPREFIX" "$HOME" "$TMPDIR"
# A persistent server first: started by wineboot instead, it would end with
# the last wine process, and the next test would start it anew. Nothing of
# it may hold the test's output open, or ctest waits for it for ever.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
# wineboot returns before the services have settled.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
