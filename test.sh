#!/usr/bin/env bash
# Installs what is missing, builds every target (the Linux program with its tests and benchmarks,
# the unit and headless tests under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
# targets, the Windows program), and runs every test. Ends with CTest's summary of all of them.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh linux win32 fuzz

cmake --preset linux >/dev/null
cmake --build --preset linux
cmake --preset asan >/dev/null
cmake --build --preset asan
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
cmake --preset win32 >/dev/null
cmake --build --preset win32

# One run over all three builds: the Linux build's test list includes the others'.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset linux
