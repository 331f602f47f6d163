#!/usr/bin/env bash
# rays.scr, the screen saver, started with Windows' screen-saver arguments
# under Wine, and held to the rules Windows' own savers keep.
# Usage: saver_test.sh CASE BIN TOOLS [SCREENSHOT_DIR], with WINE and
# WINEPREFIX set; TOOLS holds preview_host.exe and send_to_window.exe.
case_name=$1 BIN=$2 TOOLS=$3 shots=${4:-}
. "$(dirname "$0")/wine_session.sh"
start_session

# /s over the whole screen, in front of everything else, drawing.
start_full_screen() {
    xdotool mousemove 400 300
    start_program saver "$BIN/rays.scr" "$@"
    id=$(wait_for_window Form1)
    geometry() { wmctrl -l -G | awk -v id="$(printf '0x%08x' "$id")" '$1 == id { print $3, $4, $5, $6 }'; }
    covers_screen() { [ "$(geometry)" = "0 0 $SCREEN_W $SCREEN_H" ]; }
    above() { xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
    wait_until covers_screen || fail "/s covers $(geometry), not the screen"
    wait_until above || fail "/s is not above the other windows"
    draws() {
        screenshot "$work/shot.png" "${shots:+$shots/saver.png}"
        shows_colour "$work/shot.png" 00ff00 2000
    }
    wait_until draws || fail "/s draws no rays"
}

ends_with_0() {
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "$1 ended it with status $status"
    echo "$1: ended, status 0"
}

send() { "$WINE" "$TOOLS/send_to_window.exe" "$@" | tr -d '\r'; }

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
input)
    # A key, a button, the wheel both ways, an extra button, a move; a
    # nudge of 2 pixels does not end it (Windows sends a move as the window
    # appears, and a mouse drifts).
    for input in "key space" "key alt+Tab" "click 1" "click 3" "click 4" "click 6" "click 8" "mousemove 500 400"; do
        start_full_screen /s
        if [ "$input" = "mousemove 500 400" ]; then
            xdotool mousemove 402 301
            send Form1 system-commands >/dev/null || fail "a move of 2 pixels ended the screen saver"
        fi
        # shellcheck disable=SC2086 # the words are xdotool's
        xdotool $input
        ends_with_0 "$input"
    done
    ;;
deactivation)
    # Another window takes the keys: a program's window that the window
    # manager activates, then each message Windows sends for it, as another
    # program brings it about.
    start_full_screen /S
    "$WINE" notepad &
    ends_with_0 "notepad's window coming up"
    wineserver -k
    # Notepad's window gone, the window manager hands the focus on: before
    # the next saver is up, or that saver loses the activation to it.
    notepad_gone() { ! xdotool search --name Notepad >/dev/null; }
    wait_until notepad_gone || fail "Notepad's window stays"
    for message in deactivate-app deactivate deactivate-frame; do
        start_full_screen /s
        if ! send Form1 "$message"; then
            kill -0 "$pid" 2>/dev/null || fail "the saver ended before $message came"
            fail "no answer to $message"
        fi
        ends_with_0 "$message"
    done
    ;;
one-at-a-time)
    start_full_screen /s
    first=$pid
    # A second one, as Windows may start while one runs: ends at once.
    start_program second "$BIN/rays.scr" /s
    ends_with_0 "a second /s"
    pid=$first
    kill -0 "$pid" 2>/dev/null || fail "the first saver went too"
    [ "$(xdotool search --name '^Form1$' | wc -l)" = 1 ] || fail "two saver windows"
    # The system's commands to close it or to start a saver are refused.
    send Form1 system-commands || fail "SC_CLOSE or SC_SCREENSAVE ended the saver"
    xdotool key space
    ends_with_0 "a key after SC_CLOSE and SC_SCREENSAVE"
    ;;
displays)
    # Wine in Xvfb adds no monitor: the test moves the window off its place
    # and says the displays changed.
    start_full_screen /s
    send Form1 displays-changed || fail "the saver did not cover the screen again"
    xdotool key space
    ends_with_0 "a key after a display change"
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
long-path)
    # Started from a folder whose path is longer than MAX_PATH (260), with
    # no argument: the settings box, not the program's window.
    outer=$(printf 'f%.0s' $(seq 200)) inner=$(printf 'g%.0s' $(seq 60))
    mkdir -p "$WINEPREFIX/drive_c/$outer/$inner"
    cp "$BIN/rays.scr" "$WINEPREFIX/drive_c/$outer/$inner/"
    long="C:\\$outer\\$inner\\rays.scr"
    echo "started as ${#long} characters"
    start_program saver "$long"
    box=$(wait_for_window rays)
    [ -z "$(xdotool search --name '^Form1$' 2>/dev/null)" ] || fail "the long path opened the program's window"
    answer_box
    wait_for_exit "$pid"
    rm -rf "${WINEPREFIX:?}/drive_c/$outer"
    [ "$status" = 0 ] || fail "the settings box ended with status $status"
    ;;
preview)
    # Wine does not show a child window of another process's window: what
    # can be checked is that the preview is made, sized, ticks, takes no
    # press or key, and ends when its window goes.
    "$WINE" "$TOOLS/preview_host.exe" "$(winepath -w "$BIN/rays-tick-log.scr")" 'C:\preview-ticks.log' ||
        fail "the preview host found faults"
    rm -f "$WINEPREFIX/drive_c/preview-ticks.log"
    ;;
refusals)
    # A handle that names no window, the desktop, a handle 10,000 digits
    # long: one line each, in a box no wider than the screen.
    desktop=$(send - desktop)
    long=$(printf '7%.0s' $(seq 10000))
    while IFS='|' read -r handle want_status line; do
        start_program saver "$BIN/rays.scr" /p "$handle"
        box=$(wait_for_window rays)
        width=$(window_size "$box")
        answer_box
        wait_for_exit "$pid"
        [ "$status" = "$want_status" ] || fail "/p ${handle:0:20}: status $status"
        tr -d '\r' <"$work/saver.err" | grep -qxF "rays: $line" || fail "standard error has: $(cat "$work/saver.err")"
        [ "${width%x*}" -lt "$SCREEN_W" ] || fail "/p ${handle:0:20}: a box $width wide"
        echo "/p ${handle:0:20}: a box $width, status $status"
    done <<EOF
12345|1|run-time error: preview window: there is no window 12345
$desktop|1|run-time error: preview window: window $desktop is the desktop
$long|2|'${long:0:60}...' is not a window handle
EOF
    ;;
*) fail "no case $case_name" ;;
esac
echo "ok: $case_name"
