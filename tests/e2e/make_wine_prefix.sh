#!/bin/sh
# A fresh Wine prefix for the Windows tests, inside the build folder: no network, no Mono or
# Gecko prompts, no window manager decorations to wait for, and no debugger started when a
# program crashes (the tests run with the same settings): under qemu's emulation some of Wine's
# own programs crash now and then, and the debugger Wine starts for them (winedbg --auto) hangs
# there, holding up wineboot for minutes; without it the crashed program just ends.
#   make_wine_prefix.sh PREFIX win32|win64
# win32 is a 32-bit prefix made by 32-bit Wine; win64 a 64-bit prefix made by 64-bit Wine, which
# runs 64-bit programs everywhere and 32-bit ones where the kernel runs 32-bit programs.
set -eu
prefix=$(realpath -m "$1")
arch=$2
case $arch in
    win32) wine=wine ;;
    win64) wine=/usr/lib/wine/wine64 ;;
    *) echo "make_wine_prefix: unknown prefix kind $arch (win32 or win64)" >&2; exit 2 ;;
esac
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    log="$prefix.log"
    # Wine's own words are kept and shown when a step fails: a prefix that cannot be made
    # must say why.
    step() {
        if ! "$@" >"$log" 2>&1 </dev/null; then
            echo "make_wine_prefix: '$*' failed for the $arch prefix $prefix:" >&2
            cat "$log" >&2
            rm -rf "$prefix" "$log"
            exit 1
        fi
    }
    # Under qemu's emulation (where the kernel runs no 32-bit programs), Wine's first start now
    # and then deadlocks: two desktop processes (explorer.exe /desktop) start at once and each
    # waits on the other until Wine gives up, minutes later. A start still running after a bound
    # several times its usual length is ended with every process of the prefix and made afresh.
    bounded() {
        for try in 1 2 3; do
            rc=0
            timeout -k 10 "$bound" "$@" || rc=$?
            [ $rc -eq 124 ] || [ $rc -eq 137 ] || return $rc
            echo "make_wine_prefix: '$*' did not finish within $bound s (try $try of 3)"
            wineserver -k || true
            wineserver -w || true
            rm -rf "$prefix"
        done
        return 1
    }
    bound=${ORVANE_WINEBOOT_BOUND:-180}
    step bounded "$wine" wineboot -i
    # Without a window manager, Wine waits for destroyed windows to be withdrawn; unmanaged
    # windows need no such wait.
    step "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    # Wine's services are ended, not waited for: under qemu's emulation their own shutdown now
    # and then hangs. The registry is the server's, written out as it ends.
    wineserver -k 2>/dev/null || true
    step wineserver -w
    rm -f "$log"
    [ -f "$prefix/system.reg" ] || { echo "make_wine_prefix: Wine made no registry in $prefix" >&2; exit 1; }
fi
echo "wine prefix ($arch): $prefix"
