#!/usr/bin/env bash
# Makes the wine prefix named by WINEPREFIX when it is missing and leaves its
# server running until `wineserver -k`, so that the tests that follow find
# wine's services up. Usage: start_wine.sh WINE WINESERVER
set -euo pipefail
wine=$1
wineserver=$2
mkdir -p "$WINEPREFIX"
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wineserver" -p
# wineboot returns before the services have settled.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
