#!/usr/bin/env bash
# Installs the Debian packages that are missing for: linux (build, run, test the Linux program),
# win32 (cross-build the Windows program, 32- and 64-bit, and test them under Wine), fuzz (clang's libFuzzer).
# Installs nothing that is there.
set -euo pipefail

linux=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libattr1-dev libsdl2-dev libsdl2-ttf-dev libx11-dev libfontconfig-dev
       fonts-dejavu-core fonts-urw-base35 xvfb xdotool imagemagick python3 python3-pil python3-pefile python3-idna python3-cryptography xorriso osslsigncode
       openssl openbox metacity weston sway x11-xserver-utils x11-utils xserver-xephyr)
win32=(g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
       wine wine32:i386 wine64)
fuzz=(clang libclang-rt-14-dev)

wanted=()
for set in "$@"; do
    case $set in
        linux) wanted+=("${linux[@]}") ;;
        win32) wanted+=("${win32[@]}") ;;
        fuzz) wanted+=("${fuzz[@]}") ;;
        *) echo "install_deps: unknown set $set" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install_deps: run as root to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
for p in "${missing[@]}"; do
    if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
    fi
done
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
