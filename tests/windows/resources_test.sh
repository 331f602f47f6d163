#!/usr/bin/env bash
# What the Windows executables carry, read back from the files: the icon's
# three images, the version record with each file's own name, string 1 (the
# name the Screen Saver settings list a saver by), and no DLL of the
# compiler's beside Windows' own.
# Usage: resources_test.sh BIN VERSION OBJDUMP
set -euo pipefail
BIN=$1 VERSION=$2 OBJDUMP=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The version record: the fixed part (1.0.0.0) and the strings ("1.00").
# Arguments: the version, the file's name.
version_record='
import struct, sys
record = sys.stdin.buffer.read()
version, name = sys.argv[1:3]
fixed = record.find(struct.pack("<I", 0xFEEF04BD))
if fixed < 0: sys.exit("no fixed file information")
file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", record, fixed + 8)
major, minor = (int(part) for part in version.split("."))
want = (major << 16 | minor, 0)
if (file_ms, file_ls) != want or (product_ms, product_ls) != want:
    sys.exit("fixed versions %x.%x and %x.%x" % (file_ms, file_ls, product_ms, product_ls))
text = record.decode("utf-16-le", "replace")
for key, want in (("FileVersion", version), ("ProductVersion", version), ("OriginalFilename", name)):
    at = text.find(key + "\0")
    if at < 0: sys.exit("no " + key)
    value = text[at + len(key):].lstrip("\0").split("\0")[0]
    if value != want: sys.exit("%s is %r, not %r" % (key, value, want))
print(name + ": version", version)
'
# String 1: the table's first block holds strings 0 to 15, each a length
# and its UTF-16 characters.
string_1='
import struct, sys
block = sys.stdin.buffer.read()
at, strings = 0, []
while at + 2 <= len(block) and len(strings) < 16:
    (length,) = struct.unpack_from("<H", block, at)
    strings.append(block[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
    at += 2 + 2 * length
if strings[1:2] != ["rays"]: sys.exit("string 1 is %r" % (strings[1:2],))
print("string 1:", strings[1])
'

exe=$BIN/rays.exe
for file in "$exe" "$BIN/rays.scr"; do
    name=$(basename "$file")
    # The one icon, as Windows shows it: 16, 32 and 48 pixels, 32 bits each.
    icons=$(wrestool -l --type=14 "$file" | wc -l)
    [ "$icons" = 1 ] || fail "$name: $icons icons, not one"
    images=$(wrestool -x --type=14 "$file" | icotool -l - | sed 's/ --palette-size=0//' | sort)
    expected=$(for i in 16 32 48; do echo "--icon --index=IDX --width=$i --height=$i --bit-depth=32"; done)
    [ "$(sed 's/--index=[0-9]*/--index=IDX/' <<<"$images" | sort)" = "$(sort <<<"$expected")" ] ||
        fail "$name: the icon's images are: $images"
    wrestool -x --raw --type=16 "$file" | python3 -c "$version_record" "$VERSION" "$name" ||
        fail "the version record of $name is wrong"
    wrestool -x --raw --type=6 --name=1 "$file" | python3 -c "$string_1" || fail "$name has no string 1 'rays'"
done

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
