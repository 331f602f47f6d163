#!/usr/bin/env bash
# The installer under Wine, silently, then the prefix's files and registry
# read back:
#   plain          rays.exe under Program Files, the Start-menu shortcut,
#                  rays.scr in System32 (never SysWOW64), the entry in the
#                  list of installed programs with its publisher, size and
#                  icon, the installer's own icon; the uninstaller takes all
#                  of it away and leaves another saver's setting alone;
#   saver-running  uninstalling while the installed rays.scr /s runs: it is
#                  asked to end, nothing is left, and the user's setting
#                  that named it is cleared;
#   preview-upgrade  installing over an older rays.scr whose preview runs:
#                  it is asked to end and the file is replaced;
#   held           a rays that does not end (stopped) holds rays.scr: the
#                  upgrade and the uninstall each end with 3010 and leave the
#                  file to the next restart, which Wine's wineboot -r plays.
# Usage: installer_test.sh CASE INSTALLER ARCH TOOLS, with WINE and
# WINEPREFIX set; TOOLS holds preview_host.exe.
case_name=$1 INSTALLER=$2 ARCH=$3 TOOLS=$4
. "$(dirname "$0")/wine_session.sh"
start_session

BIN=$(dirname "$INSTALLER")
drive=$WINEPREFIX/drive_c
if [ "$ARCH" = x86_64 ]; then
    program_files="Program Files" view=/reg:64
else
    # A 32-bit program on 64-bit Windows: its own Program Files, and the
    # registry's 32-bit view.
    program_files="Program Files (x86)" view=/reg:32
fi
[ -d "$drive/Program Files (x86)" ] || program_files="Program Files"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\rays'
desktop='HKCU\Control Panel\Desktop'
saver=$drive/windows/system32/rays.scr
installed=(
    "$drive/$program_files/rays/rays.exe"
    "$drive/$program_files/rays/uninstall.exe"
    "$saver"
    "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/rays.lnk"
)
uninstaller="C:\\$program_files\\rays\\uninstall.exe"

# Waits for the installer and for what it started (an uninstaller runs a
# copy of itself from the temporary folder and returns at once).
# /D=, if given, must come last.
run_silently() {
    "$WINE" "$1" /S "${@:2}" >"$work/run.log" 2>&1 || fail "$* /S: status $? $(cat "$work/run.log")"
    timeout 60 wineserver -w || fail "$* did not end"
}
install() { run_silently "$(winepath -w "$INSTALLER")"; }
uninstall() { run_silently "$uninstaller"; }
value() { "$WINE" reg query "$1" /v "$2" $view 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { print $3 }'; }
all_gone() {
    for file in "${installed[@]}"; do
        [ ! -e "$file" ] || fail "left behind: ${file#"$drive"/}"
    done
    [ ! -d "$drive/$program_files/rays" ] || fail "left behind: $program_files/rays"
    if "$WINE" reg query "$key" $view >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
}
# What Windows is to do at the next restart.
pending() {
    "$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
        tr -d '\r' || true
}
# The installed rays.scr, started as Windows starts a saver.
start_installed_saver() {
    start_program saver "$saver" /s
    wait_for_window Form1 >/dev/null
}

case $case_name in
plain)
    install
    for file in "${installed[@]}"; do
        [ -f "$file" ] || fail "not installed: ${file#"$drive"/}"
    done
    [ ! -e "$drive/windows/syswow64/rays.scr" ] || fail "rays.scr went to SysWOW64"
    cmp -s "$BIN/rays.scr" "$saver" || fail "System32 holds another rays.scr"
    "$WINE" reg query "$key" $view >"$work/key.log" 2>&1 || fail "no uninstall entry"
    for name in DisplayName Publisher; do
        [ "$(value "$key" $name)" = rays ] || fail "$name is not rays: $(cat "$work/key.log")"
    done
    grep -q 'UninstallString' "$work/key.log" || fail "the uninstall entry has no command"
    size=$(($(value "$key" EstimatedSize)))
    files_kb=$((($(stat -c %s "$BIN/rays.exe") + $(stat -c %s "$BIN/rays.scr")) / 1024))
    [ "$size" -ge "$files_kb" ] && [ "$size" -le $((files_kb + 64)) ] || fail "estimated at $size KB, the files are $files_kb KB"
    [ "$(wrestool -x --type=14 "$INSTALLER" | md5sum)" = "$(wrestool -x --type=14 "$BIN/rays.exe" | md5sum)" ] ||
        fail "the installer does not show the rays icon"
    echo "installed: ${installed[*]#"$drive"/}, $size KB"
    "$WINE" reg add "$desktop" /v SCRNSAVE.EXE /d 'C:\windows\system32\other.scr' /f >/dev/null 2>&1
    uninstall
    all_gone
    [ "$(value "$desktop" SCRNSAVE.EXE)" = 'C:\windows\system32\other.scr' ] || fail "another saver's setting went"
    ;;
saver-running)
    install
    "$WINE" reg add "$desktop" /v SCRNSAVE.EXE /d 'C:\WINDOWS\SYSTEM32\RAYS.SCR' /f >/dev/null 2>&1
    "$WINE" reg add "$desktop" /v ScreenSaveActive /d 1 /f >/dev/null 2>&1
    start_installed_saver
    uninstall
    wait_for_exit "$pid"
    [ "$status" = 0 ] || fail "the saver ended with status $status"
    all_gone
    [ -z "$(value "$desktop" SCRNSAVE.EXE)" ] || fail "the setting still names $(value "$desktop" SCRNSAVE.EXE)"
    [ "$(value "$desktop" ScreenSaveActive)" = 0 ] || fail "ScreenSaveActive is $(value "$desktop" ScreenSaveActive)"
    ;;
preview-upgrade)
    install
    # An older rays.scr, running in the preview box.
    cp "$BIN/rays-tick-log.scr" "$saver"
    # The settings box is a program of the system's own architecture: a
    # 32-bit one reaches the real System32 by its other name.
    system32='C:\windows\system32'
    [ "$ARCH" = x86_64 ] || [ ! -d "$drive/windows/syswow64" ] || system32='C:\windows\sysnative'
    "$WINE" "$TOOLS/preview_host.exe" "$system32\rays.scr" 'C:\preview.log' until-ended >"$work/host.log" &
    host=$!
    for _ in $(seq 100); do grep -q '^ticking' "$work/host.log" && break; sleep 0.1; done
    install
    wait "$host" || fail "the preview: $(cat "$work/host.log")"
    cmp -s "$BIN/rays.scr" "$saver" || fail "the old rays.scr is still in System32"
    ! pending | grep -qi 'rays.scr' || fail "left to the restart: $(pending)"
    uninstall
    all_gone
    ;;
held)
    # In a folder whose name has no space, so that the uninstaller can run
    # in place (_?=, which takes the rest of its command line as it is)
    # and its status be its own.
    folder='C:\rays'
    run_silently "$(winepath -w "$INSTALLER")" "/D=$folder"
    cp "$BIN/rays-tick-log.scr" "$saver"
    for step in upgrade uninstall; do
        # A saver that does not answer: stopped, it holds its file.
        start_installed_saver
        kill -STOP "$pid"
        status=0
        if [ $step = upgrade ]; then
            "$WINE" "$(winepath -w "$INSTALLER")" /S "/D=$folder" || status=$?
        else
            "$WINE" "$folder\\uninstall.exe" /S "_?=$folder" || status=$?
        fi
        # Wine hands a status to Linux modulo 256: 3010 is 194.
        [ "$status" = $((3010 % 256)) ] || fail "the $step ended with status $status over a held rays.scr"
        pending | grep -qi 'system32\\rays.scr' || fail "the $step left nothing to the restart: $(pending)"
        kill -CONT "$pid"
        wineserver -k
        wait "$pid" || true
        # Windows restarts.
        "$WINE" wineboot -r >/dev/null 2>&1
        timeout 60 wineserver -w || fail "wineboot did not end"
        if [ $step = upgrade ]; then
            cmp -s "$BIN/rays.scr" "$saver" || fail "the restart did not put the new rays.scr in place"
        else
            [ ! -e "$saver" ] || fail "the restart left rays.scr"
        fi
        [ ! -e "$saver.new" ] || fail "rays.scr.new is left"
        echo "$step over a held rays.scr: status 3010, done at the restart"
    done
    # What an uninstaller run in place leaves: itself.
    rm -rf "${drive:?}/rays"
    ;;
*) fail "no case $case_name" ;;
esac
echo "ok: $case_name"
