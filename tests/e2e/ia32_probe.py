"""Can this machine run 32-bit (i386) programs, and so 32-bit Wine?

    ia32_probe.py            exit 0 when it can (saying on one line how, when through an emulator);
                             else print why on one line and exit 1
    ia32_probe.py -- CMD...  run CMD when it can; else print why and exit 77 (CTest's skip)

Exit code 2 means the probe itself could not run (a fault of the machine's set-up, not an answer).

Some kernels are built or booted without IA-32 emulation: every i386 program then fails with
"Exec format error", and 32-bit Wine cannot start. The probe runs the smallest i386 program
there is (it only exits), written into a private folder, so that the answer comes from the
kernel and nothing else. It is written in the current folder (a build folder), not in a shared
one that may be mounted without execution.

Where the kernel hands i386 programs to an emulator (a binfmt_misc entry for their ELF header, as
tools/install_deps.sh registers for qemu on such kernels), they run, only slower; the probe says
which emulator, as binfmt_misc takes a program before the kernel's own loader does.
"""
import errno
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
BASE = 0x08048000
BINFMT = "/proc/sys/fs/binfmt_misc"


def tiny_i386_program():
    code = bytes([0x31, 0xDB,  # xor ebx, ebx: exit code 0
                  0xB8, 1, 0, 0, 0,  # mov eax, 1: exit
                  0xCD, 0x80])  # int 0x80
    ehsize, phsize = 52, 32
    size = ehsize + phsize + len(code)
    ident = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)  # 32-bit, little-endian, version 1
    header = ident + struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, BASE + ehsize + phsize, ehsize, 0, 0,
                                 ehsize, phsize, 1, 0, 0, 0)  # executable, i386
    segment = struct.pack("<IIIIIIII", 1, 0, BASE, BASE, size, size, 5, 0x1000)  # loadable, r-x
    return header + segment + code


def why_not():
    """None when a 32-bit program runs here, else the reason in words."""
    folder = tempfile.mkdtemp(prefix="orvane-ia32-", dir=os.getcwd())
    try:
        path = os.path.join(folder, "probe")
        with open(path, "wb") as f:
            f.write(tiny_i386_program())
        os.chmod(path, 0o700)
        try:
            result = subprocess.run([path], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        except OSError as e:
            if e.errno == errno.ENOEXEC:
                return "the kernel refuses to run 32-bit programs (Exec format error: IA-32 emulation is off)"
            raise  # anything else is a fault of this machine's set-up, not a reason to skip
        if result.returncode != 0:
            return f"a 32-bit program ended with code {result.returncode} instead of 0"
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def emulator(header, binfmt=BINFMT):
    """The binfmt_misc entry that takes a program with this header, as "NAME (INTERPRETER)", or
    None when the kernel runs it itself."""
    try:
        if open(os.path.join(binfmt, "status")).read().strip() != "enabled":
            return None
        names = sorted(os.listdir(binfmt))
    except OSError:  # binfmt_misc not mounted: nothing stands before the kernel's own loader
        return None
    for name in names:
        if name in ("register", "status"):
            continue
        try:
            lines = open(os.path.join(binfmt, name)).read().splitlines()
        except OSError:
            continue
        fields = dict(line.split(" ", 1) for line in lines if " " in line)
        if "enabled" not in lines or "magic" not in fields:
            continue  # disabled, or an entry by extension
        offset = int(fields.get("offset", "0"))
        magic = bytes.fromhex(fields["magic"])
        mask = bytes.fromhex(fields["mask"]) if "mask" in fields else bytes([0xFF] * len(magic))
        window = header[offset:offset + len(magic)]
        if len(window) == len(magic) and all(h & m == g & m for h, g, m in zip(window, magic, mask)):
            return f"{name} ({fields.get('interpreter', '?')})"
    return None


def main(argv):
    try:
        reason = why_not()
    except OSError as e:
        print(f"the 32-bit probe could not run: {e}", file=sys.stderr)
        return 2
    if "--" in argv:
        command = argv[argv.index("--") + 1:]
        if reason:
            print(f"skipped: 32-bit programs cannot run on this machine: {reason}")
            return SKIP
        os.execvp(command[0], command)
    if reason:
        print(reason)
        return 1
    emulated = emulator(tiny_i386_program())
    if emulated:
        print(f"32-bit programs run through an emulator: binfmt_misc entry {emulated}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
