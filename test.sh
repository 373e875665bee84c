#!/usr/bin/env bash
# Installs what is missing, builds every target (the Linux program with its tests and benchmarks,
# the unit and headless tests under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
# targets, the Windows program as the disc's 32-bit program and as a 64-bit one), and runs every
# test. Ends with CTest's summary of all of them.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh linux win32 fuzz

for preset in linux asan fuzz win32 win64; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset
done

# The 32-bit program's Wine tests need 32-bit programs to run: on the kernel itself, or through
# qemu's user-mode emulation where the kernel refuses them (install_deps.sh has set that up where
# it could). Where neither, they report themselves skipped and the 64-bit build's tests
# (win64/...) stand in for them.
note=
if why=$(python3 tests/e2e/ia32_probe.py); then
    [ -z "$why" ] || note="NOTE: the 32-bit Windows program (build-win32/orvane-menu.exe) ran its Wine tests (win32/...) under emulation ($why)."
else case $? in
    1) note="NOTE: the 32-bit Windows program (build-win32/orvane-menu.exe) was built and its shape checked, but not run on this machine: $why; its Wine tests (win32/...) are skipped, the 64-bit build's (win64/...) ran instead." ;;
    *) note="NOTE: could not tell whether 32-bit programs run here (see the probe's message above); the 32-bit Wine tests will say what failed." ;;
esac
fi

# One run over all the builds: the Linux build's test list includes the others'. The note, if
# any, goes just before CTest's summary.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset linux | awk -v note="$note" '/^[0-9]+% tests passed/ && note != "" { print note } { print; fflush() }'
