#!/bin/sh
# The Windows program is a 32-bit GUI program that needs no DLL beside the system's own, and
# carries its resources.
set -eu
exe=$1
objdump=i686-w64-mingw32-objdump
$objdump -f "$exe" | grep -q 'file format pei-i386' || { echo "not a PE32 i386 program"; exit 1; }
$objdump -p "$exe" | grep -q 'Subsystem.*(Windows GUI)' || { echo "not a GUI program"; exit 1; }
dlls=$($objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports: $(echo $dlls)"
for dll in $dlls; do
    case $dll in
        kernel32.dll|user32.dll|gdi32.dll|shell32.dll|advapi32.dll|msvcrt.dll) ;;
        *) echo "needs a DLL that is not the system's own: $dll"; exit 1 ;;
    esac
done
# The resource section: four sheets of 265,922 bytes, the window description and the icon.
/usr/bin/python3 "$(dirname "$0")/pe_resources.py" "$exe"
