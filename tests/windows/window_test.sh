#!/usr/bin/env bash
# rays.exe in its window under Wine, as a user sees and handles it.
# Usage: window_test.sh CASE BIN TOOLS [SCREENSHOT_DIR], with WINE and
# WINEPREFIX set; TOOLS holds send_to_window.exe and flood_window.exe.
case_name=$1 BIN=$2 TOOLS=$3 shots=${4:-}
. "$(dirname "$0")/wine_session.sh"
start_session

# The restored window's client area at the desktop's resolution $1: 4680 x
# 3090 twips.
restored_size() {
    local dpi=$1 expected
    expected="$(( (4680 * dpi + 720) / 1440 ))x$(( (3090 * dpi + 720) / 1440 ))"
    if [ "$dpi" != 96 ]; then
        "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
        wineserver -w
    fi
    start_program rays "$BIN/rays.exe"
    local id
    id=$(wait_for_window Form1)
    # Maximised first, as the program asks: a restore asked sooner, on a
    # busy machine, came before it and was undone.
    wait_until maximised "$id" || fail "the window did not open maximised"
    wmctrl -i -r "$id" -b remove,maximized_vert,maximized_horz
    restored_to() { ! maximised "$id" && [ "$(window_size "$id")" = "$expected" ]; }
    wait_until restored_to || true
    maximised "$id" && fail "the window did not restore"
    local size
    size=$(window_size "$id")
    [ -z "$shots" ] || import -window "$id" "$shots/window-restored-${dpi}dpi.png"
    [ "$size" = "$expected" ] || fail "restored at $dpi dpi the client area is $size, not $expected"
    echo "restored at $dpi dpi: $size"
}

# Every tick of the log in $work/ticks.err ran, 10 ms after the one before:
# none was lost while the window could not be seen or Windows held it. The
# first half second is left out: while Wine maps the window, a busy machine
# may stall the program, and the ticks missed then are dropped on purpose.
no_tick_lost() {
    local n
    n=$(ticks "$work/ticks.err")
    [ "$n" -ge "$1" ] || fail "only $n ticks"
    awk '/^tick / { if (n > 50 && $3 - last != 10000000) { print "a gap of " ($3 - last) / 1e6 " ms after " n " ticks"; bad = 1 }
                    last = $3; n++ }
         END { exit bad }' "$work/ticks.err" || fail "ticks were lost"
    awk '/^tick / { if (!first) first = $2; last = $2; n++ }
         END { printf "%d ticks in %.2f s: %.1f a second\n", n, (last - first) / 1e9, n / ((last - first) / 1e9) }' \
        "$work/ticks.err"
}

# Whether the tick log in $work/ticks.err has $1 ticks.
ticked() { [ "$(ticks "$work/ticks.err")" -ge "$1" ]; }

# Ends the program with the right button, as the user does: status 0.
right_click_ends() {
    xdotool mousemove --window "$1" 300 200 click 3
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "the right button ended it with status $status"
}

case $case_name in
titled-maximised-palette)
    start_program rays "$BIN/rays.exe"
    id=$(wait_for_window Form1)
    sleep 2
    wait_until maximised "$id" || fail "the window is not maximised: $(xprop -id "$id" _NET_WM_STATE)"
    screenshot "$work/shot.png" "${shots:+$shots/window.png}"
    # The first phase's colours: light green, magenta and black on the
    # light grey background, each in many pixels after 2 s of rays.
    for colour in 00ff00 800080 000000 f0f0f0; do
        shows_colour "$work/shot.png" $colour 2000 || fail "no #$colour on the screen"
    done
    ;;
buttons)
    start_program rays "$BIN/rays.exe"
    id=$(wait_for_window Form1)
    sleep 1
    xdotool mousemove --window "$id" 300 200 click 1
    xdotool mousemove --window "$id" 320 220 click 2
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the left or middle button ended the program"
    right_click_ends "$id"
    ;;
close)
    start_program rays "$BIN/rays.exe"
    id=$(wait_for_window Form1)
    sleep 1
    wmctrl -i -c "$id"
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "closing ended it with status $status"
    ;;
end-session)
    start_program rays "$BIN/rays.exe"
    wait_for_window Form1 >/dev/null
    sleep 1
    "$WINE" "$TOOLS/send_to_window.exe" Form1 end-session
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "logging off ended it with status $status"
    ;;
restored-96dpi) restored_size 96 ;;
restored-144dpi)
    # The prefix is the run's: its resolution goes back whatever happens.
    trap '"$WINE" reg delete "HKCU\Control Panel\Desktop" /v LogPixels /f >/dev/null 2>&1; end_session' EXIT
    restored_size 144
    ;;
minimise-restore)
    # No tick is lost while the window is hidden: their deadlines in the
    # log follow each other 10 ms apart across it.
    start_program ticks "$BIN/rays-tick-log.exe"
    id=$(wait_for_window Form1)
    sleep 1
    xdotool windowminimize "$id"
    sleep 2
    wmctrl -i -a "$id"
    wait_until maximised "$id" || fail "the window did not come back maximised"
    sleep 1
    right_click_ends "$id"
    no_tick_lost 300
    ;;
modal-menu)
    # Windows' own loop while its window menu is open: the ticks go on in
    # it, from the timer the program sets meanwhile. (Moving and sizing run
    # the same kind of loop on Windows; under Wine the window manager moves
    # the window, and no loop runs.)
    start_program ticks "$BIN/rays-tick-log.exe"
    id=$(wait_for_window Form1)
    sleep 1
    "$WINE" "$TOOLS/send_to_window.exe" Form1 menu
    sleep 2
    screenshot "$work/menu.png" "${shots:+$shots/window-menu.png}"
    # A click away from the menu closes it.
    xdotool mousemove --window "$id" 600 400 click 1
    sleep 0.5
    right_click_ends "$id"
    no_tick_lost 300
    ;;
alt-space)
    # The keys a user presses reach the window as Windows makes them:
    # Alt+Space opens its menu (a character message, from TranslateMessage).
    start_program rays "$BIN/rays.exe"
    id=$(wait_for_window Form1)
    wait_until maximised "$id" || fail "the window is not maximised"
    xdotool windowfocus --sync "$id" key alt+space
    "$WINE" "$TOOLS/send_to_window.exe" Form1 menu-shown || fail "Alt+Space opened no menu"
    # The first Escape closes the menu, the second leaves the keyboard's
    # menu mode.
    xdotool key Escape
    "$WINE" "$TOOLS/send_to_window.exe" Form1 menu-gone || fail "Escape did not close the menu"
    xdotool key Escape
    right_click_ends "$id"
    ;;
flood)
    # 100,000 posted messages of each kind, then the right button a second
    # later: the ticks go on while the flood waits, and the press ends the
    # program. bench/wine-flood measures the same floods.
    for kind in paint display-change size mouse-move timer null; do
        start_program ticks "$BIN/rays-tick-log.exe"
        wait_for_window Form1 >/dev/null
        wait_until ticked 100 || fail "the program does not tick"
        "$WINE" "$TOOLS/flood_window.exe" Form1 "$kind" 100000 1000 >"$work/flood.log" &
        tool=$!
        wait_for_exit "$pid" 30
        [ "$status" = 0 ] || fail "the right button ended it with status $status"
        wait "$tool" || fail "$kind: $(cat "$work/flood.log")"
        posted=$(tr -d '\r' <"$work/flood.log" | awk '$1 == "posted" { print $2 }')
        during=$(awk -v posted="$posted" '$1 == "tick" && $2 > posted' "$work/ticks.err" | wc -l)
        # A second's ticks are 100; a loop that takes the whole flood first
        # runs none until it is done.
        [ "$during" -ge 50 ] || fail "$kind: $during ticks in the second the flood waited"
        echo "$kind: $during ticks in the second the flood waited, then the right button ended it"
    done
    ;;
*) fail "no case $case_name" ;;
esac
echo "ok: $case_name"
