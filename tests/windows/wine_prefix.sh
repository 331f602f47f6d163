#!/usr/bin/env bash
# Makes the run's Wine prefix afresh (the first start of Wine fills it,
# about 1 GB in some 15 s), or with --remove takes it away again.
# Usage: wine_prefix.sh WINE PREFIX [--remove]
set -euo pipefail
WINE=$1 WINEPREFIX=$2
export WINE WINEPREFIX
rm -rf "$WINEPREFIX"
[ "${3:-}" = --remove ] && exit 0
. "$(dirname "$0")/wine_session.sh"
start_session
"$WINE" wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || fail "no prefix in $WINEPREFIX"
echo "Wine prefix made in $WINEPREFIX"
