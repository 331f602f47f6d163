#!/usr/bin/env bash
# CTest's emulator for the Windows test programs: runs one under the run's
# Wine, with no display (a test that needs one starts its own).
# Usage: run_in_wine.sh WINE PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail
wine=$1 WINEPREFIX=$2
shift 2
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -x "$wine" ]; then
    echo "SKIP: no Wine loader $wine"
    exit 77
fi
status=0
"$wine" "$@" || status=$?
wineserver -w
exit $status
