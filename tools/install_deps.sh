#!/usr/bin/env bash
# Installs the Debian packages that are missing for: linux (build, run, test the Linux program),
# win32 (cross-build the Windows program, 32- and 64-bit, and test them under Wine), fuzz (clang's libFuzzer).
# Installs nothing that is there.
# With win32, on a machine whose kernel runs no 32-bit programs (IA-32 emulation off), it also
# makes them run through qemu's user-mode emulation, and says so in one line (or why it cannot).
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")

linux=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libattr1-dev libsdl2-dev libsdl2-ttf-dev libx11-dev libfontconfig-dev
       fonts-dejavu-core fonts-urw-base35 xvfb xdotool imagemagick python3 python3-pil python3-pefile python3-idna python3-cryptography xorriso osslsigncode
       openssl openbox metacity weston sway x11-xserver-utils x11-utils xserver-xephyr)
win32=(g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
       wine wine32:i386 wine64 wine32-preloader:i386 python3 python3-clang-14)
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

missing_of() {
    missing=()
    local p status
    for p in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
        [ "$status" = installed ] || missing+=("$p")
    done
}

sudo=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
    sudo=(sudo)
fi
as_root() {
    [ "$(id -u)" -eq 0 ] || [ ${#sudo[@]} -gt 0 ]
}

updated=
apt_install() {
    echo "Installing: $*"
    local p
    for p in "$@"; do
        if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
            "${sudo[@]}" dpkg --add-architecture i386
            updated=
        fi
    done
    export DEBIAN_FRONTEND=noninteractive
    [ -n "$updated" ] || "${sudo[@]}" apt-get update -q
    updated=yes
    "${sudo[@]}" apt-get install -y -q "$@"
}

missing_of "${wanted[@]}"
if [ ${#missing[@]} -gt 0 ]; then
    as_root || { echo "install_deps: run as root to install: ${missing[*]}" >&2; exit 1; }
    apt_install "${missing[@]}"
fi

# Where the kernel refuses 32-bit programs, the kernel's binfmt_misc hands them to qemu-i386, as
# a package registering an emulator would. Wine needs a CPU model with the instructions Debian's
# i386 libraries use (QEMU_CPU=max, which a small launcher sets unless the caller chose another) and
# its preloader (without it, wineboot hangs under qemu). Nothing is done where 32-bit programs
# already run, natively or through an earlier registration.
BINFMT=/proc/sys/fs/binfmt_misc
ENTRY=qemu-i386
LAUNCHER=/usr/local/libexec/qemu-i386-cpu-max
# The ELF header of any i386 program (32-bit, little-endian, executable or shared object), as
# qemu's own binfmt files describe it.
MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

emulate_ia32() {
    local why
    # The probe writes its program into the current folder (the checkout), not a shared one that
    # may be mounted without execution.
    why=$(cd "$here/.." && python3 tests/e2e/ia32_probe.py 2>&1) && return 0
    [ $? -eq 1 ] || { echo "install_deps: could not tell whether 32-bit programs run here: $why" >&2; return 0; }
    as_root || { echo "install_deps: $why; run as root to have them run through qemu's user-mode emulation" >&2; return 0; }
    missing_of qemu-user
    [ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
    if [ ! -e $BINFMT/register ]; then
        "${sudo[@]}" mount -t binfmt_misc binfmt_misc $BINFMT 2>/dev/null || {
            echo "install_deps: $why, and binfmt_misc cannot be mounted here (a container without the right?); the 32-bit Wine tests will be skipped" >&2
            return 0
        }
    fi
    "${sudo[@]}" mkdir -p /usr/local/libexec
    printf '#!/bin/sh\n# qemu-i386 for binfmt_misc, with a CPU model that runs 32-bit Wine.\nQEMU_CPU=${QEMU_CPU:-max} exec /usr/bin/qemu-i386 "$@"\n' |
        "${sudo[@]}" tee $LAUNCHER.new >/dev/null
    "${sudo[@]}" chmod 755 $LAUNCHER.new
    "${sudo[@]}" mv -f $LAUNCHER.new $LAUNCHER
    # An entry of the same name that does not work (an older launcher, another emulator) is replaced.
    [ ! -e $BINFMT/$ENTRY ] || echo -1 | "${sudo[@]}" tee $BINFMT/$ENTRY >/dev/null || true
    # F: the kernel opens the launcher now, so that it serves in every mount namespace and chroot.
    # The kernel reads the \x escapes itself; one write, one entry.
    printf '%s' ":$ENTRY:M::$MAGIC:$MASK:$LAUNCHER:F" | "${sudo[@]}" tee $BINFMT/register >/dev/null || {
        echo "install_deps: $why, and qemu-i386 could not be registered with binfmt_misc; the 32-bit Wine tests will be skipped" >&2
        return 0
    }
    if why=$(cd "$here/.." && python3 tests/e2e/ia32_probe.py 2>&1); then
        echo "install_deps: this kernel runs no 32-bit programs; they now run through qemu's user-mode emulation (binfmt_misc entry $ENTRY)"
    else
        echo "install_deps: qemu-i386 was registered with binfmt_misc, but a 32-bit program still does not run: $why; the 32-bit Wine tests will be skipped" >&2
    fi
}

for set in "$@"; do
    if [ "$set" = win32 ]; then emulate_ia32; fi
done
