#!/usr/bin/env bash
# The Windows build draws the same pixels as the Linux one: rays-render's
# picture against the same form and canvas built for Windows, run under Wine.
# Usage: pixels_test.sh RAYS_RENDER RENDER_PIXELS_EXE, with WINE and
# WINEPREFIX set.
set -euo pipefail
render=$1 windows=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -x "$WINE" ]; then
    echo "SKIP: no Wine loader $WINE"
    exit 77
fi
work=$(mktemp -d)
trap 'wineserver -w; rm -rf "$work"' EXIT
# Past the first wipe, into the second phase's colours.
args=(12345 7 800x600 96)
"$render" --ticks "${args[0]}" --seed "${args[1]}" --size "${args[2]}" --dpi "${args[3]}" --output "$work/linux.png"
(unset DISPLAY; "$WINE" "$windows" "${args[@]}" "$(winepath -w "$work/windows.ppm")")
differing=$(compare -metric AE "$work/linux.png" "$work/windows.ppm" null: 2>&1) || true
echo "pixels that differ: $differing"
[ "$differing" = 0 ]
