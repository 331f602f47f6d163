# Sourced by the Windows tests: a display server of the test's own (Xvfb
# with openbox) and the Wine of the run, and the steps every test takes.
# The caller sets WINE (the loader, wine64 or wine), WINEPREFIX (made once
# per run by wine_prefix.sh) and BIN (the folder with rays.exe).
set -euo pipefail

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
: "${WINE:?}" "${WINEPREFIX:?}"
export WINEPREFIX
if [ ! -x "$WINE" ]; then
    echo "SKIP: no Wine loader $WINE (scripts/install-deps --test, or --wine32 for i686)"
    exit 77
fi

SCREEN_W=1280 SCREEN_H=800
work=$(mktemp -d)
xvfb_pid= openbox_pid=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Ends every Wine process of the prefix, then the display server.
end_session() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    # Either may have ended already: the other still goes.
    [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap end_session EXIT

# Xvfb on a display number it picks itself, and openbox on it. On a machine
# where other tests start and stop display servers all the time, openbox
# now and then cannot open a display that Xvfb has just said is ready: the
# pair is then started again, up to three times.
start_session() {
    local attempt
    for attempt in 1 2 3; do
        start_display && return
        echo "display server, try $attempt: Xvfb: $(cat "$work/xvfb.log") openbox: $(cat "$work/openbox.log")" >&2
        kill "$openbox_pid" "$xvfb_pid" 2>/dev/null || true
        wait "$openbox_pid" "$xvfb_pid" 2>/dev/null || true
        openbox_pid= xvfb_pid=
    done
    fail "no display server could be started"
}

start_display() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        grep -qs '^[0-9]' "$work/display" && break
        sleep 0.1
    done
    grep -qs '^[0-9]' "$work/display" || return 1
    export DISPLAY=:$(head -1 "$work/display")
    # Alt+Space is Windows' key for a window's menu: openbox leaves it to
    # the program, as a Windows desktop does.
    sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/openbox.xml"
    openbox --sm-disable --config-file "$work/openbox.xml" >"$work/openbox.log" 2>&1 &
    openbox_pid=$!
    # openbox has taken the screen once it has set its properties on the root.
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$openbox_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Starts a Windows program, its standard error in $work/NAME.err; its
# process id in $pid.
start_program() {
    local name=$1
    shift
    "$WINE" "$@" 2>"$work/$name.err" &
    pid=$!
}

# The first window titled $1, within $2 seconds (10 by default).
wait_for_window() {
    local title=$1 seconds=${2:-10} id
    for _ in $(seq $((seconds * 10))); do
        id=$(xdotool search --name "^$title\$" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    fail "no window titled '$title' within $seconds s"
}

# Waits for process $1 (a child of this shell) to end, within $2 seconds,
# and puts its exit status in $status.
wait_for_exit() {
    local process=$1 seconds=${2:-10}
    for _ in $(seq $((seconds * 10))); do
        if ! kill -0 "$process" 2>/dev/null; then
            status=0
            wait "$process" || status=$?
            return
        fi
        sleep 0.1
    done
    fail "the program did not end within $seconds s"
}

# Width and height of X window $1: for a window that Wine's program made,
# its client area (the title bar is the window manager's).
window_size() {
    xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

# Tries "$@" every 0.1 s until it succeeds, for at most 5 s: the window
# manager and Wine take their time on a busy machine. The last try's status.
wait_until() {
    for _ in $(seq 50); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# Whether the window manager has window $1 maximised both ways.
maximised() {
    local state
    state=$(xprop -id "$1" _NET_WM_STATE)
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

# A screenshot of the whole screen, for the colours on it; kept as $2 when
# given, for a person to look at.
screenshot() {
    import -window root "$1"
    [ -z "${2:-}" ] || cp "$1" "$2"
}

# Whether the screenshot $1 shows colour $2 (hex RRGGBB) in at least $3 pixels.
shows_colour() {
    local count
    count=$(convert "$1" -alpha off -format %c histogram:info:- |
        awk -v colour="#$2 " 'index(toupper($0), toupper(colour)) { sub(":", "", $1); print $1 }')
    [ "${count:-0}" -ge "$3" ]
}

# The lines of a tick log (rays-tick-log's standard error) for the ticks run.
ticks() { grep -c '^tick ' "$1" || true; }
