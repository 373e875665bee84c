#!/bin/sh
# A fresh 32-bit Wine prefix for the Windows tests, inside the build folder: no network, no Mono
# or Gecko prompts, no window manager decorations to wait for.
set -eu
prefix=$(realpath -m "$1")
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    wineboot -i >/dev/null 2>&1 </dev/null
    # Without a window manager, Wine waits for destroyed windows to be withdrawn; unmanaged
    # windows need no such wait.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1 </dev/null
fi
echo "wine prefix: $prefix"
