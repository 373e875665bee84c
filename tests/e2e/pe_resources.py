"""Lists the resources of a PE program with their names and sizes, and checks the menu's:
four sheets of 265,922 bytes, the window description, the icon (all language neutral) and the
application manifest.

    pe_resources.py PROGRAM.exe
"""
import struct
import sys
import xml.etree.ElementTree as ET

TYPES = {2: "BITMAP", 3: "ICON", 10: "RCDATA", 14: "GROUP_ICON", 16: "VERSION", 24: "MANIFEST"}


def dpi_awareness_problems(text):
    """The window draws itself for each monitor's DPI: per monitor v2, else v1, on the systems
    that read dpiAwareness; per monitor on 8.1 and the system DPI on Vista and 7 through dpiAware."""
    settings = "{urn:schemas-microsoft-com:asm.v3}application/{urn:schemas-microsoft-com:asm.v3}windowsSettings/"
    root = ET.fromstring(text)
    found = {name: [e.text.strip() for e in root.findall(settings + f"{{{ns}}}{name}")]
             for name, ns in (("dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings"),
                              ("dpiAwareness", "http://schemas.microsoft.com/SMI/2016/WindowsSettings"))}
    problems = []
    if found["dpiAware"] != ["true/pm"]:
        problems.append(f"the manifest's dpiAware is {found['dpiAware']}, not ['true/pm']")
    if [v.replace(" ", "") for v in found["dpiAwareness"]] != ["PerMonitorV2,PerMonitor"]:
        problems.append(f"the manifest's dpiAwareness is {found['dpiAwareness']}, not ['PerMonitorV2, PerMonitor']")
    return problems


def resources(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    assert magic in (0x10B, 0x20B), "not a PE32 or PE32+ file"
    rsrc_rva = struct.unpack_from("<I", data, opt + (96 if magic == 0x10B else 112) + 2 * 8)[0]
    table = opt + opt_size
    base = None
    for i in range(sections):
        name, vsize, va, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if va <= rsrc_rva < va + max(vsize, rsize):
            base, delta = raw + (rsrc_rva - va), va - raw
    assert base is not None, "no resource section"

    def name_of(entry_name):
        if entry_name & 0x80000000:
            off = base + (entry_name & 0x7FFFFFFF)
            n = struct.unpack_from("<H", data, off)[0]
            return data[off + 2:off + 2 + 2 * n].decode("utf-16-le")
        return entry_name

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, base + offset + 16 + 8 * i)

    found = []
    for tname, toff in entries(0):
        for nname, noff in entries(toff & 0x7FFFFFFF):
            for lang, loff in entries(noff & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + loff)
                found.append((TYPES.get(name_of(tname), name_of(tname)), name_of(nname), lang, size, rva - delta))
    return found


def main():
    data = open(sys.argv[1], "rb").read()
    found = resources(data)
    for kind, name, lang, size, _ in found:
        print(f"{kind:10} {name!s:10} language {lang:#06x} {size:7} bytes")
    by_name = {(k, n): (lang, size, off) for k, n, lang, size, off in found}
    problems = []
    for n in range(1, 5):
        got = by_name.get(("BITMAP", f"BITMAP_{n}"))
        if got is None or got[1] != 265922 or got[0] != 0:
            problems.append(f"BITMAP_{n}: {got}")
        elif data[got[2]:got[2] + 4] != struct.pack("<I", 40):
            problems.append(f"BITMAP_{n} does not start with its 40-byte header")
    for key in (("RCDATA", "TFORM1"), ("GROUP_ICON", "MAINICON")):
        if key not in by_name:
            problems.append(f"missing {key}")
    manifest = by_name.get(("MANIFEST", 1))
    if manifest is None:
        problems.append("missing the application manifest (MANIFEST 1)")
    else:
        text = data[manifest[2]:manifest[2] + manifest[1]].decode("utf-8")
        for needed in ('requestedExecutionLevel level="asInvoker"', "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
                       "e2011457-1546-43c5-a5fe-008deee3d3f0"):
            if needed not in text:
                problems.append(f"the manifest lacks {needed}")
        problems += dpi_awareness_problems(text)
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
