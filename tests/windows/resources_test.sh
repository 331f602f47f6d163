#!/usr/bin/env bash
# What the Windows executables carry, read back from the files: the icon's
# three images, the version record, and no DLL of the compiler's beside
# Windows' own.
# Usage: resources_test.sh BIN VERSION OBJDUMP
set -euo pipefail
BIN=$1 VERSION=$2 OBJDUMP=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
exe=$BIN/rays.exe
cmp -s "$exe" "$BIN/rays.scr" || fail "rays.scr is not the same program as rays.exe"

# The one icon, as Windows shows it: 16, 32 and 48 pixels, 32 bits each.
icons=$(wrestool -l --type=14 "$exe" | wc -l)
[ "$icons" = 1 ] || fail "$icons icons, not one"
images=$(wrestool -x --type=14 "$exe" | icotool -l - | sed 's/ --palette-size=0//' | sort)
expected=$(for i in 16 32 48; do echo "--icon --index=IDX --width=$i --height=$i --bit-depth=32"; done)
[ "$(sed 's/--index=[0-9]*/--index=IDX/' <<<"$images" | sort)" = "$(sort <<<"$expected")" ] ||
    fail "the icon's images are: $images"

# The version record: the fixed part (1.0.0.0) and the strings ("1.00").
wrestool -x --raw --type=16 "$exe" | python3 -c '
import struct, sys
record = sys.stdin.buffer.read()
version = sys.argv[1]
fixed = record.find(struct.pack("<I", 0xFEEF04BD))
if fixed < 0: sys.exit("no fixed file information")
file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", record, fixed + 8)
major, minor = (int(part) for part in version.split("."))
want = (major << 16 | minor, 0)
if (file_ms, file_ls) != want or (product_ms, product_ls) != want:
    sys.exit("fixed versions %x.%x and %x.%x" % (file_ms, file_ls, product_ms, product_ls))
text = record.decode("utf-16-le", "replace")
for key in ("FileVersion", "ProductVersion"):
    at = text.find(key + "\0")
    if at < 0: sys.exit("no " + key)
    value = text[at + len(key):].lstrip("\0").split("\0")[0]
    if value != version: sys.exit("%s is %r, not %r" % (key, value, version))
print("version record: file and product version", version)
' "$VERSION" || fail "the version record is wrong"

# Linked statically: Windows' DLLs alone.
dlls=$("$OBJDUMP" -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u | tr '\n' ' ')
for dll in $dlls; do
    case $dll in
    kernel32.dll | user32.dll | gdi32.dll | shell32.dll | winmm.dll | msvcrt.dll) ;;
    *) fail "rays.exe needs $dll (it needs: $dlls)" ;;
    esac
done
echo "DLLs: $dlls"
# Functions newer than Windows 7 are looked up when the program starts, so
# that it starts there: none of them is imported.
newer=$("$OBJDUMP" -p "$exe" | grep -owE 'GetDpiFor(Window|System)|AdjustWindowRectExForDpi|SetProcessDpiAwarenessContext|GetSystemMetricsForDpi' | sort -u | tr '\n' ' ' || true)
[ -z "$newer" ] || fail "rays.exe imports what Windows 7 lacks: $newer"
echo "sizes: $(stat -c '%n %s' "$exe" "$BIN"/rays-*-setup.exe | sed "s|$BIN/||g" | tr '\n' ' ')"
