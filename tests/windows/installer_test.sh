#!/usr/bin/env bash
# The installer under Wine, silently: rays.exe under Program Files, the
# Start-menu shortcut, rays.scr in System32 (never SysWOW64), the entry in
# the list of installed programs; and the uninstaller takes all of it away.
# Usage: installer_test.sh INSTALLER ARCH, with WINE and WINEPREFIX set.
INSTALLER=$1 ARCH=$2
. "$(dirname "$0")/wine_session.sh"
start_session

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
installed=(
    "$drive/$program_files/rays/rays.exe"
    "$drive/$program_files/rays/uninstall.exe"
    "$drive/windows/system32/rays.scr"
    "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/rays.lnk"
)

# Waits for the installer and for what it started (an uninstaller runs a
# copy of itself from the temporary folder and returns at once).
run_silently() {
    "$WINE" "$@" /S >"$work/run.log" 2>&1 || fail "$* /S: status $? $(cat "$work/run.log")"
    wineserver -w
}

run_silently "$(winepath -w "$INSTALLER")"
for file in "${installed[@]}"; do
    [ -f "$file" ] || fail "not installed: ${file#"$drive"/}"
done
[ ! -e "$drive/windows/syswow64/rays.scr" ] || fail "rays.scr went to SysWOW64"
cmp -s "$(dirname "$INSTALLER")/rays.scr" "${installed[2]}" || fail "System32 holds another rays.scr"
"$WINE" reg query "$key" $view >"$work/key.log" 2>&1 || fail "no uninstall entry"
grep -q 'DisplayName.*rays' "$work/key.log" || fail "the uninstall entry has no name: $(cat "$work/key.log")"
grep -q 'UninstallString' "$work/key.log" || fail "the uninstall entry has no command"
echo "installed: ${installed[*]#"$drive"/}"

run_silently "C:\\$program_files\\rays\\uninstall.exe"
for file in "${installed[@]}"; do
    [ ! -e "$file" ] || fail "left behind: ${file#"$drive"/}"
done
[ ! -d "$drive/$program_files/rays" ] || fail "left behind: $program_files/rays"
if "$WINE" reg query "$key" $view >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
echo "ok: installed and uninstalled"
