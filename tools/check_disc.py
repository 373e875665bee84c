#!/usr/bin/python3
"""Checks a disc folder before it is burnt: is everything the menu starts or opens there?

    tools/check_disc.py DISC [--install DIR] [--address URL] [--json]

The menu reports no launch failure (a click on a misnamed file does nothing), so this tool says
it first. It lists every file the menu starts or opens, relative to the disc's root as the menu
names them, and the game in the installation folder when --install is given: found, missing, or
found only under another letter case (a disc read on Linux is often case-sensitive, and plain
ISO 9660 names are upper case). It also checks that autorun.inf names the menu program and its
icon, that the Internet shortcut is well formed and points to the build's start-page address
(--address, by default the build's default), and that the menu program is a 32-bit Windows GUI
program that needs no DLL beside the system's own. Exit status 0 only when everything is in
place; --json prints the same findings for machines.
"""
import argparse
import configparser
import json
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from menu_layout import DEFAULT_ADDRESS, TEXTS  # noqa: E402

MENU_PROGRAM = "orvane-menu.exe"
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "advapi32.dll", "msvcrt.dll",
               "comctl32.dll", "ole32.dll", "shlwapi.dll", "version.dll"}


def find(root, name):
    """(status, path): name with backslashes looked up below root, first as written, then
    without regard to letter case."""
    parts = [p for p in name.replace("\\", "/").split("/") if p]
    exact = Path(root, *parts)
    if exact.is_file():
        return "found", str(exact)
    here = Path(root)
    for part in parts:
        if not here.is_dir():
            return "missing", None
        matches = [c for c in here.iterdir() if c.name.lower() == part.lower()]
        if not matches:
            return "missing", None
        here = matches[0]
    return ("case", str(here)) if here.is_file() else ("missing", None)


def read_ini(path):
    """An .inf or .url file as Windows reads it: sections and keys without regard to case."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str.lower
    data = Path(path).read_bytes()
    for encoding in ("utf-8-sig", "cp1252"):
        try:
            parser.read_string(data.decode(encoding))
            return parser
        except (UnicodeDecodeError, configparser.Error):
            continue
    raise ValueError("it cannot be read as an INI file")


def pe_facts(path):
    """(machine, magic, subsystem, imported DLLs) of a PE program; raises ValueError otherwise."""
    data = Path(path).read_bytes()
    if data[:2] != b"MZ" or len(data) < 0x40:
        raise ValueError("not a Windows program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a Windows program")
    machine, sections = struct.unpack_from("<HH", data, pe + 4)
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    dirs = opt + (96 if magic == 0x10B else 112)
    import_rva = struct.unpack_from("<I", data, dirs + 8)[0]
    table = opt + opt_size
    spans = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for vsize, va, rsize, raw in spans:
            if va <= rva < va + max(vsize, rsize):
                return raw + rva - va
        raise ValueError("a broken import table")

    dlls = []
    if import_rva:
        at = offset(import_rva)
        while True:
            name_rva = struct.unpack_from("<IIIII", data, at)[3]
            if name_rva == 0:
                break
            start = offset(name_rva)
            dlls.append(data[start:data.index(b"\0", start)].decode("latin-1").lower())
            at += 20
    return machine, magic, subsystem, dlls


def check(disc, install=None, address=DEFAULT_ADDRESS):
    disc = Path(disc)
    files, checks = [], []

    def note(what, ok, detail):
        checks.append({"check": what, "ok": ok, "detail": detail})

    autorun_program = MENU_PROGRAM
    status, inf = find(disc, "autorun.inf")
    if inf is None:
        note("autorun.inf", False, "autorun.inf is missing: the disc will not start the menu by itself")
    else:
        try:
            section = read_ini(inf)["autorun"]
            program = section.get("open", "").strip()
            icon = section.get("icon", "").strip()
            autorun_program = program or MENU_PROGRAM
            note("autorun.inf names the menu program", program.lower() == MENU_PROGRAM,
                 f"open={program}" if program else "no open= line")
            icon_file = icon.rsplit(",", 1)[0].strip() if icon else ""
            icon_status = find(disc, icon_file)[0] if icon_file else "missing"
            note("autorun.inf names an icon that is on the disc", icon_status == "found",
                 f"icon={icon} ({icon_status})" if icon else "no icon= line")
        except (KeyError, ValueError) as e:
            note("autorun.inf", False, f"autorun.inf has no [autorun] section ({e})")

    wanted = [("the menu program", autorun_program),
              ("Install and Uninstall", TEXTS["kInstaller"]),
              ("Demos", TEXTS["kDemos"]),
              ("On-line shop", TEXTS["kShopFolder"] + TEXTS["kShopProgram"]),
              ("Game art", TEXTS["kArtBook"]),
              ("Website", TEXTS["kWebsiteShortcut"])]
    for button, name in wanted:
        status, path = find(disc, name)
        files.append({"for": button, "name": name, "status": status, "path": path,
                      "found_as": str(Path(path).relative_to(disc)) if path else None})
    if install is not None:
        name = TEXTS["kGameProgram"].lstrip("\\")
        status, path = find(install, name)
        files.append({"for": "Play", "name": str(Path(install) / name), "status": status, "path": path,
                      "found_as": str(Path(path).relative_to(install)) if path else None})

    url = next(f for f in files if f["name"] == TEXTS["kWebsiteShortcut"])
    if url["path"]:
        try:
            target = read_ini(url["path"])["InternetShortcut"].get("url", "").strip()
            good = target.startswith(("http://", "https://"))
            note("the Internet shortcut is well formed", good, f"URL={target}" if target else "no URL= line")
            note("the Internet shortcut points to the start-page address", target == address,
                 f"{target} (the build's address is {address})")
        except (KeyError, ValueError) as e:
            note("the Internet shortcut is well formed", False, f"no [InternetShortcut] section ({e})")

    menu = next(f for f in files if f["for"] == "the menu program")
    if menu["path"]:
        try:
            machine, magic, subsystem, dlls = pe_facts(menu["path"])
            note("the menu program is a 32-bit Windows program", machine == 0x14C and magic == 0x10B,
                 f"machine {machine:#x}, optional header {magic:#x}")
            note("the menu program is a GUI program", subsystem == 2, f"subsystem {subsystem}")
            foreign = [d for d in dlls if d not in SYSTEM_DLLS]
            note("the menu program needs only the system's DLLs", not foreign,
                 "imports " + ", ".join(dlls) if not foreign else "needs " + ", ".join(foreign))
        except (ValueError, struct.error) as e:
            note("the menu program is a 32-bit Windows program", False, str(e))

    ok = all(f["status"] == "found" for f in files) and all(c["ok"] for c in checks)
    return {"disc": str(disc), "ok": ok, "files": files, "checks": checks}


def report(result):
    lines = [f"{'button':24} {'file':40} status"]
    for f in result["files"]:
        status = {"found": "found", "missing": "MISSING", "case": f"ONLY AS {f['found_as']}"}[f["status"]]
        lines.append(f"{f['for']:24} {f['name']:40} {status}")
    lines.append("")
    for c in result["checks"]:
        lines.append(f"{'ok  ' if c['ok'] else 'FAIL'} {c['check']}: {c['detail']}")
    lines.append("")
    lines.append("The disc is ready." if result["ok"] else "The disc is not ready: see the lines above.")
    return "\n".join(lines)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("disc", help="the disc's root folder")
    ap.add_argument("--install", help="an installation folder, to look for the game there too")
    ap.add_argument("--address", default=DEFAULT_ADDRESS, help="the build's start-page address")
    ap.add_argument("--json", action="store_true", help="print the findings as JSON")
    args = ap.parse_args(argv)
    if not Path(args.disc).is_dir():
        print(f"check_disc: {args.disc} is not a folder", file=sys.stderr)
        return 2
    result = check(args.disc, args.install, args.address)
    print(json.dumps(result, indent=2) if args.json else report(result))
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
