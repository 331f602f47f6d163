#!/usr/bin/env bash
# rays.scr, the screen saver, started with Windows' screen-saver arguments
# under Wine.
# Usage: saver_test.sh CASE BIN TOOLS [SCREENSHOT_DIR], with WINE and
# WINEPREFIX set; TOOLS holds preview_host.exe.
case_name=$1 BIN=$2 TOOLS=$3 shots=${4:-}
. "$(dirname "$0")/wine_session.sh"
start_session

# /s over the whole screen, in front of everything else.
start_full_screen() {
    xdotool mousemove 400 300
    start_program saver "$BIN/rays.scr" "$@"
    id=$(wait_for_window Form1)
    geometry() { wmctrl -l -G | awk -v id="$(printf '0x%08x' "$id")" '$1 == id { print $3, $4, $5, $6 }'; }
    covers_screen() { [ "$(geometry)" = "0 0 $SCREEN_W $SCREEN_H" ]; }
    above() { xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
    wait_until covers_screen || fail "/s covers $(geometry), not the screen"
    wait_until above || fail "/s is not above the other windows"
    sleep 1.5
    screenshot "$work/shot.png" "${shots:+$shots/saver.png}"
    shows_colour "$work/shot.png" 00ff00 2000 || fail "/s draws no rays"
}

# A message box of the program, answered with Return.
answer_box() {
    local box try
    box=$(wait_for_window rays)
    # Found by its name, the box may not be shown yet: the focus is refused
    # (BadMatch) until it is.
    for try in $(seq 50); do
        xdotool windowfocus "$box" 2>/dev/null && { xdotool key Return; return; }
        sleep 0.1
    done
    fail "the box $box never took the focus"
}

case $case_name in
full-screen-move)
    start_full_screen /s
    # Windows sends a move as the window appears; a nudge does not end it.
    xdotool mousemove 402 301
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "a move of 2 pixels ended the screen saver"
    xdotool mousemove 500 400
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "a move ended it with status $status"
    ;;
full-screen-key)
    start_full_screen /S
    xdotool key space
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "a key ended it with status $status"
    ;;
configure)
    # /c, in either form and case, and no argument at all: nothing to set.
    for args in "/c" "/C:12345" ""; do
        start_program saver "$BIN/rays.scr" $args
        answer_box
        wait_for_exit "$pid"
        [ "$status" = 0 ] || fail "rays.scr $args ended with status $status"
        echo "rays.scr $args: a box, then status 0"
    done
    start_program saver "$BIN/rays.scr" /a 12345
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "rays.scr /a ended with status $status"
    ;;
preview)
    # Wine does not show a child window of another process's window: what
    # can be checked is that the preview is made, sized, ticks and ends.
    "$WINE" "$TOOLS/preview_host.exe" "$(winepath -w "$BIN/rays-tick-log.scr")" 'C:\preview-ticks.log' ||
        fail "the preview host found faults"
    log="$WINEPREFIX/drive_c/preview-ticks.log"
    n=$(ticks "$log")
    rm -f "$log"
    [ "$n" -ge 100 ] || fail "the preview ran $n ticks in 1.5 s"
    echo "the preview ran $n ticks"
    ;;
preview-of-no-window)
    # A fatal error: a box with the program's message, the same line on
    # standard error, status 1.
    start_program saver "$BIN/rays.scr" /p 12345
    answer_box
    wait_for_exit "$pid"
    [ "$status" = 1 ] || fail "status $status"
    # Windows' C library writes text with CR LF.
    tr -d '\r' <"$work/saver.err" | grep -qx 'rays: run-time error: preview window: there is no window 12345' ||
        fail "standard error has: $(cat "$work/saver.err")"
    ;;
*) fail "no case $case_name" ;;
esac
echo "ok: $case_name"
