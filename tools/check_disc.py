#!/usr/bin/python3
"""Checks a disc folder before it is burnt: is everything the menu starts or opens there?

    tools/check_disc.py DISC [--install DIR] [--address URL] [--case-sensitive] [--json]

The menu reports no launch failure (a click on a misnamed file does nothing), so this tool says
it first. It lists every file the menu starts or opens, relative to the disc's root as the menu
names them, and the game in the installation folder when --install is given: found, missing,
found only under another letter case, or not a file (a folder, a pipe: never read). A name in
another letter case is a warning: Windows finds it on the disc's Joliet names whatever its case;
with --case-sensitive it is an error, for a disc read on Linux through its Rock Ridge names. A symbolic link is
followed, into linked folders too: the image holds the file it points to; a link to nothing and
a link back to a folder that holds it are refused. It reads autorun.inf as Windows does and checks that it
names the menu program and its icon and that its label fits the disc's volume names, that the
Internet shortcut is well formed and points to the start-page address the menu program carries
(and that both are --address when it is given), that the menu program is a whole 32-bit Windows
GUI program that needs no DLL beside the system's own, and whether it is signed, by whom, and
whether the signature verifies (unsigned is a warning; a signature that does not match, one by a
certificate not for code signing, one by a certificate expired or not yet valid without a time
stamp, and one that cannot be verified without osslsigncode are errors). An [autorun.amd64] or [autorun.ia64] section, which Windows on that processor reads
instead of [autorun], must name the menu program too. A program still as built (the built-in art,
the build's placeholder address {placeholder}) is a warning: brand it with tools/brand_program.py.
It also checks what the image maker (tools/make_disc_image.sh) checks of the disc folder, so that a
disc it calls ready is one the image maker makes: only files and folders, names that Windows's
names (the image's Joliet tree) hold as they are, no two names that differ only in letter case.
Every file it reads is read only when it is a regular file, and only up to a bound. Exit status 0
only when everything is in place (warnings aside); --json prints the same findings for machines.
"""
import argparse
import json
import os
import stat
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import menu_program  # noqa: E402
import start_page  # noqa: E402
from menu_layout import DEFAULT_ADDRESS, TEXTS  # noqa: E402

MENU_PROGRAM = "orvane-menu.exe"
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "advapi32.dll", "msvcrt.dll",
               "comctl32.dll", "ole32.dll", "shlwapi.dll", "version.dll"}
# The sections of autorun.inf that Windows on another processor reads instead of [autorun].
ARCH_SECTIONS = (("autorun.amd64", "64-bit Windows (x64)"), ("autorun.ia64", "Windows on Itanium"))
# The volume names: the ISO 9660 one holds 32 bytes, the Joliet one (what Windows shows) 16
# UTF-16 code units.
ISO_LABEL_BYTES, JOLIET_LABEL_UNITS = 32, 16
# autorun.inf and the Internet shortcut are a few lines; a larger one is not what it says it is.
MAX_TEXT = 64 << 10
# Files that systems and editors leave in folders, and version-control folders: never on a disc,
# left out of the image and of the checks.
LEFT_OUT_ANY_CASE = ("thumbs.db", "desktop.ini", ".ds_store")
VERSION_CONTROL = (".git", ".svn", ".hg", ".bzr", "CVS", "_darcs")
# What Windows's names (the image's Joliet tree) cannot hold, and their longest (-joliet-long).
JOLIET_NOT = "*/:;?\\"
JOLIET_UNITS = 103


def printable(text):
    """text with control characters written as escapes (\\x00, \\x1b), so that a file's bytes
    never reach the terminal raw (--json escapes them in its own way)."""
    return "".join(c if c.isprintable() else c.encode("unicode_escape").decode("ascii") for c in text)


def find(root, name):
    """(status, path): name with backslashes looked up below root, first as written, then
    without regard to letter case; "other" where something that is not a file has the name."""
    parts = [p for p in name.replace("\\", "/").split("/") if p]
    if ".." in parts or not parts:  # above the disc's root: not on the disc
        return "missing", None
    exact = Path(root, *parts)
    if exact.is_file():
        return "found", str(exact)
    if os.path.lexists(exact):
        return "other", str(exact)
    here = Path(root)
    for part in parts:
        if not here.is_dir():
            return "missing", None
        matches = sorted(c for c in here.iterdir() if c.name.lower() == part.lower())
        if not matches:
            return "missing", None
        here = matches[0]
    return ("case" if here.is_file() else "other"), str(here)


def kind_of(path):
    """What path is, when it is not a file."""
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return "a link to nothing"
    return ("a folder" if stat.S_ISDIR(mode) else "a named pipe" if stat.S_ISFIFO(mode) else
            "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(mode) else "a socket")


def link_in(root, path):
    """The first symbolic link on the way from root to path, as (link, what it points to)."""
    root, here = Path(root), Path(root)
    for part in Path(path).relative_to(root).parts:
        here = here / part
        if here.is_symlink():
            return str(here.relative_to(root)), os.readlink(here)
    return None


def left_out(name):
    """Whether a file or folder of this name is left off the disc (and out of the checks)."""
    return name.lower() in LEFT_OUT_ANY_CASE or name.endswith("~") or name in VERSION_CONTROL


def joliet_problem(name, path):
    """Why Windows's names (the image's Joliet tree) would not hold name as it is, or None."""
    bad = next((c for c in name if c in JOLIET_NOT or ord(c) < 32 or ord(c) > 0xFFFF), None)
    if bad is not None:
        shown = f"U+{ord(bad):04X}" if ord(bad) < 32 else bad
        return f"the name {path} holds {shown}, which Windows's names (the image's Joliet tree) cannot hold; rename it"
    if len(name) > JOLIET_UNITS:
        return (f"the name {path} is {len(name)} characters and Windows's names (the image's Joliet tree) hold "
                f"{JOLIET_UNITS}; shorten it")
    return None


class DiscTree:
    """The disc folder as its image will hold it, walked once: files, relative to the root with
    slashes, symbolic links followed (into linked folders too); dropped, what is left out;
    folders, {(device, inode): name} of every folder the walk went into ("" the root), and
    folder_names, those names but the root's; and what no image can hold,
    each a list of sentences: broken (links to nothing), loops (links to a folder that holds
    them), not_files (pipes, devices, sockets), case (two names Windows takes for one) and names
    (names Windows's names cannot hold). One set of rules for the checker and the image maker."""

    def __init__(self, root):
        self.files, self.dropped, self.folders, self.folder_names = [], [], {}, []
        self.broken, self.loops, self.not_files, self.case, self.names = [], [], [], [], []
        self._visit(root, "", set())

    def _visit(self, folder, rel, above):
        st = os.stat(folder)
        self.folders.setdefault((st.st_dev, st.st_ino), rel)
        if rel:
            self.folder_names.append(rel)
        above = above | {(st.st_dev, st.st_ino)}
        seen = {}  # Windows's names ignore letter case: two that differ only there are one name
        for entry in sorted(os.scandir(folder), key=lambda e: e.name):
            path = f"{rel}/{entry.name}" if rel else entry.name
            if left_out(entry.name):
                self.dropped.append(path + ("/" if entry.is_dir() else ""))
                continue
            try:
                entry.name.encode("utf-8")
            except UnicodeEncodeError:
                shown = path.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")
                self.names.append(f"the name {shown} is not UTF-8 text (an older code page's?), so the image cannot "
                                  f"name it; rename it")
                continue
            other = seen.setdefault(entry.name.upper(), entry.name)
            if other != entry.name:
                self.case.append(f"{path} and {other} differ only in letter case, and Windows takes them for one "
                                 f"name; rename one")
            why = joliet_problem(entry.name, path)
            if why:
                self.names.append(why)
            if entry.is_symlink() and not os.path.exists(entry.path):
                self.broken.append(path)
            elif entry.is_dir():
                target = os.stat(entry.path)
                if (target.st_dev, target.st_ino) in above:
                    self.loops.append(path)
                else:
                    self._visit(entry.path, path, above)
            elif entry.is_file():
                self.files.append(path)
            else:
                self.not_files.append(f"{path} is {kind_of(entry.path)}, not a file; a disc holds only files and folders")

    def problems(self):
        """(check, sentence) of what no image can hold."""
        found = [("every symbolic link leads to a file", "links to nothing: " + ", ".join(self.broken)) if self.broken else None,
                 ("no symbolic link leads back to a folder that holds it",
                  "the image would hold these folders without end: " + ", ".join(self.loops)) if self.loops else None]
        found += [(what, "; ".join(sentences)) for what, sentences in (
            ("the disc holds only files and folders", self.not_files),
            ("no two names differ only in letter case", self.case),
            ("every name is one that Windows's names hold", self.names)) if sentences]
        return [f for f in found if f]


def decode_text(data):
    """Text as Windows reads an .inf or .url file: UTF-16 or UTF-8 with a byte-order mark,
    otherwise UTF-8 when it is valid and the ANSI code page when it is not."""
    for bom, encoding in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be"), (b"\xef\xbb\xbf", "utf-8")):
        if data.startswith(bom):
            try:
                return data[len(bom):].decode(encoding)
            except UnicodeDecodeError:
                raise ValueError(f"it starts with a {encoding[:6].upper()} byte-order mark but is not {encoding[:6].upper()} text")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", errors="replace")


def read_ini(path):
    """{section: {key: value}} as Windows's profile reader sees an .inf or .url file: section and
    key names without regard to case, leading blanks ignored, a key only where there is an "=",
    the first of two equal keys winning, a value's enclosing quotes dropped."""
    sections, current = {}, None
    text = decode_text(menu_program.read_limited(path, MAX_TEXT, Path(path).name))
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            end = line.find("]")
            current = sections.setdefault((line[1:end] if end > 0 else line[1:]).strip().lower(), {})
            continue
        if current is None or "=" not in line:
            continue
        key, value = (s.strip() for s in line.split("=", 1))
        if len(value) >= 2 and value[0] == value[-1] == '"':
            value = value[1:-1]
        current.setdefault(key.lower(), value)
    return sections


def autorun_section(disc):
    """(path of autorun.inf or None, its [autorun] section or None)."""
    status, path = find(disc, "autorun.inf")
    if status == "missing":
        return None, None
    return path, read_ini(path).get("autorun")


def volume_label(disc):
    """The [autorun] section's label=, the image's volume label, or None without one."""
    try:
        section = autorun_section(disc)[1] or {}
    except (OSError, ValueError):
        section = {}
    return section.get("label") or None


def label_problems(label):
    problems = []
    control = next((c for c in label if ord(c) < 32 or ord(c) == 127), None)
    if control is not None:
        problems.append(f"it holds the control character U+{ord(control):04X}, which no volume name may hold")
    beyond = next((c for c in label if ord(c) > 0xFFFF), None)
    if beyond is not None:
        problems.append(f"it holds {beyond}, which the Joliet label (UCS-2), the one Windows shows, cannot hold")
    units = len(label.encode("utf-16-le")) // 2
    if units > JOLIET_LABEL_UNITS:
        shown = label.encode("utf-16-le")[:2 * JOLIET_LABEL_UNITS].decode("utf-16-le", errors="ignore")
        problems.append(f"it is {units} characters and Windows shows at most {JOLIET_LABEL_UNITS} "
                        f"(the Joliet label would read \"{shown}\")")
    size = len(label.encode("utf-8"))
    if size > ISO_LABEL_BYTES:
        problems.append(f"it is {size} bytes in UTF-8 and the ISO 9660 label holds {ISO_LABEL_BYTES}")
    return problems


def load_program(path):
    """(the menu program at path, read once, or None; why it cannot be read, or None)."""
    if not path:
        return None, "the disc has no menu program"
    try:
        return menu_program.read(path, menu=False, name=Path(path).name), None
    except (OSError, ValueError) as e:
        return None, str(e).rstrip(".") if isinstance(e, ValueError) else f"it cannot be read: {e.strerror or e}"


def program_checks(program, fault):
    """The checks of the program's shape: a 32-bit Windows GUI program that needs no DLL beside
    the system's own."""
    what = "the menu program is a 32-bit Windows program"
    if program is None:
        return [{"check": what, "ok": False, "detail": fault}]
    pe = program.pe
    machine, magic, subsystem = pe.FILE_HEADER.Machine, pe.OPTIONAL_HEADER.Magic, pe.OPTIONAL_HEADER.Subsystem
    pe.parse_data_directories(directories=[menu_program.IMPORT])
    dlls = [i.dll.decode("latin-1").lower() for i in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    foreign = [d for d in dlls if d not in SYSTEM_DLLS]
    return [{"check": what, "ok": machine == 0x14C and magic == 0x10B,
             "detail": f"machine {machine:#x}, optional header {magic:#x}"},
            {"check": "the menu program is a GUI program", "ok": subsystem == 2, "detail": f"subsystem {subsystem}"},
            {"check": "the menu program needs only the system's DLLs", "ok": not foreign,
             "detail": "imports " + ", ".join(dlls) if not foreign else "needs " + ", ".join(foreign)}]


def compiled_address(program):
    """The start-page address the menu program carries in its STARTPAGE resource; ValueError
    saying why when it cannot be read."""
    return start_page.from_resource(program.resource(menu_program.ADDRESS),
                                    f"the STARTPAGE resource of {program.name}")


def address_agreement(program, fault, given):
    """The program's own address against the one given with --address: the shortcut is checked
    against the one, and the tick box writes the other."""
    if given is None or (program is None and fault == "the disc has no menu program"):
        return []
    what = "the menu program's start page is the address"
    try:
        if program is None:
            raise ValueError(fault)
        own = compiled_address(program)
    except ValueError as e:
        return [{"check": what, "ok": False, "detail": f"it cannot be read: {e}"}]
    return [{"check": what, "ok": own == given,
             "detail": f"{program.name} writes {own}" + ("" if own == given else f", not {given}")}]


def signature_report(path, program):
    """(checks, warnings): whether the disc's program is signed, by whom, and whether the signature
    verifies. An unsigned program, or one whose signer this machine does not trust, is a warning:
    Windows starts it, naming no publisher. A signature that does not match the program is an
    error, as Windows calls the program damaged; so is one that cannot be verified here, one made
    with a certificate that is not for code signing, and one whose certificate has expired (or is
    not yet valid) without a time stamp from when it was valid."""
    what = "the menu program's signature verifies"
    if program is None:
        return [], []  # the program checks say why
    if program.signature() is None:
        return [], ["the menu program is not signed, so Windows names no publisher when it starts "
                    "(tools/brand_program.py --sign-cert CERT.pem --sign-key KEY.pem signs it)"]
    try:
        signer, intact, trusted, out = menu_program.signature_facts(path)
    except OSError:
        return [{"check": what, "ok": False, "detail": "it is signed, and its signature cannot be verified here: "
                 "install osslsigncode (apt-get install osslsigncode) to verify it"}], []
    by = f"signed by {signer}" if signer else "signed"
    if not intact:
        return [{"check": what, "ok": False, "detail": f"{by}, but the signature does not match the program: it was "
                 "changed after it was signed, and Windows will call it damaged; sign it again"}], []
    try:
        cert = menu_program.signer_certificate(path, signer)
    except OSError as e:
        return [{"check": what, "ok": False, "detail": f"{by}, and its certificate cannot be read here: {e}"}], []
    if cert and cert.usages is not None and "Code Signing" not in cert.usages:
        return [{"check": what, "ok": False, "detail": f"{by}, with a certificate that is not for code signing (its "
                 f"extended key usage is {', '.join(cert.usages)}), which Windows does not accept; sign it with a "
                 "code-signing certificate"}], []
    timestamped = "Timestamp is not available" not in out and "timestamp" in out.lower()
    dates = cert.date_problem() if cert else None
    if dates and not timestamped:
        return [{"check": what, "ok": False, "detail": f"{by}, but {dates} and the signature has no time stamp from "
                 "when it was valid, so Windows calls the signature invalid; sign it again with a valid certificate"}], []
    if not trusted:
        return [{"check": what, "ok": True, "detail": f"{by}; the signature matches the program"}], \
               [f"the menu program is {by}, and its certificate does not lead to an authority this machine trusts"]
    return [{"check": what, "ok": True, "detail": f"{by}; the signature verifies"}], []


def branding_warnings(program, address):
    """Warnings for a menu program that still shows what the build puts in: the placeholder address
    or the built-in art. The disc works, but it is not the publisher's."""
    if program is None:
        return []
    warnings = []
    # The build's default address (CMakeLists.txt's ORVANE_START_PAGE, or the kit's record of it).
    if address == DEFAULT_ADDRESS:
        warnings.append(f"the menu program carries the build's placeholder address {DEFAULT_ADDRESS}, not the "
                        f"publisher's: write yours with tools/brand_program.py --address URL (the Internet shortcut "
                        f"with --shortcut)")
    builtin = builtin_sheets()
    try:
        sheets = [program.resource(n) for n in menu_program.SHEETS] if builtin else None
    except ValueError:
        sheets = None
    if sheets and sheets == builtin:
        warnings.append("the menu program shows the built-in art, not the publisher's: write your four looks into it "
                        "with tools/brand_program.py --art DIR")
    return warnings


def builtin_sheets():
    """The four sheets the program is built with, from the source tree's res/ or, in the
    publisher's kit, from the kit's own unbranded program; None when neither is there."""
    res = Path(__file__).resolve().parent.parent / "res"
    kit_program = Path(__file__).resolve().parent.parent / MENU_PROGRAM
    try:
        if all((res / f"{n}.bmp").is_file() for n in menu_program.SHEETS):
            return [(res / f"{n}.bmp").read_bytes()[14:] for n in menu_program.SHEETS]
        if kit_program.is_file():
            program = menu_program.read(kit_program)
            return [program.resource(n) for n in menu_program.SHEETS]
    except (OSError, ValueError):
        pass
    return None


def wanted_files(program=MENU_PROGRAM):
    """(button, name as the menu gives it) of every file on the disc that the menu starts or opens."""
    return [("the menu program", program),
            ("Install and Uninstall", TEXTS["kInstaller"]),
            ("Demos", TEXTS["kDemos"]),
            ("On-line shop", TEXTS["kShopFolder"] + TEXTS["kShopProgram"]),
            ("Game art", TEXTS["kArtBook"]),
            ("Website", TEXTS["kWebsiteShortcut"])]


class Findings:
    """The checks (each ok or not, with its detail) and the warnings of one run."""

    def __init__(self, case_sensitive):
        self.checks, self.warnings, self.case_sensitive = [], [], case_sensitive

    def note(self, what, ok, detail):
        self.checks.append({"check": what, "ok": ok, "detail": detail})

    def in_case(self, status):
        """A name found only in another letter case is a warning, as Windows finds it on the disc's
        Joliet names whatever its case, and an error with case_sensitive, for a disc read through
        its Rock Ridge names (Linux)."""
        return status == "found" or status == "case" and not self.case_sensitive

    def case_warning(self, name, found_as):
        self.warnings.append(f"{name} is there only as {found_as}: Windows finds it on the disc whatever its case, a "
                             f"disc read through its Rock Ridge names (Linux) does not (--case-sensitive makes this an "
                             f"error)")


def autorun_checks(disc, found):
    """autorun.inf's checks into found; the program its [autorun] section opens."""
    try:
        inf, section = autorun_section(disc)
    except (OSError, ValueError) as e:
        found.note("autorun.inf", False, f"autorun.inf cannot be read: {e}")
        return MENU_PROGRAM
    if inf is None:
        found.note("autorun.inf", False, "autorun.inf is missing: the disc will not start the menu by itself")
        return MENU_PROGRAM
    if section is None:
        found.note("autorun.inf", False, f"{Path(inf).name} has no [autorun] section")
        return MENU_PROGRAM
    program, icon = section.get("open", ""), section.get("icon", "")
    found.note("autorun.inf names the menu program", program.lower() == MENU_PROGRAM,
               f"open={program}" if program else "no open= line")
    # Windows looks first for the section of its own processor and, finding it, reads no other.
    sections = read_ini(inf)
    for arch, windows in ARCH_SECTIONS:
        if arch in sections:
            opens = sections[arch].get("open", "")
            found.note(f"autorun.inf's [{arch}] section names the menu program", opens.lower() == MENU_PROGRAM,
                       (f"open={opens}" if opens else "no open= line")
                       + ("" if opens.lower() == MENU_PROGRAM else
                          f": {windows} reads this section instead of [autorun], so it would not start the menu"))
    icon_file = icon.rsplit(",", 1)[0].strip() if icon else ""
    icon_status, icon_path = find(disc, icon_file) if icon_file else ("missing", None)
    shown = f"{kind_of(icon_path)}, not a file" if icon_status == "other" else icon_status
    found.note("autorun.inf names an icon that is on the disc", found.in_case(icon_status),
               f"icon={icon} ({shown})" if icon else "no icon= line")
    if icon_status == "case":
        found.case_warning(f"the icon {icon_file}", Path(icon_path).relative_to(disc))
    label = section.get("label")
    if not label:
        found.warnings.append(f"{Path(inf).name} gives no label= in its [autorun] section: the image maker needs "
                              f"the disc's volume label there or with --label")
    else:
        problems = label_problems(label)
        found.note("the volume label fits the disc's volume names", not problems,
                   f"label={label}" + (": " + "; ".join(problems) if problems else ""))
    return program or MENU_PROGRAM


def shortcut_checks(url, address, source, fault, found):
    """The Internet shortcut's checks into found: well formed, and pointing to address (None when
    none could be read, fault saying why)."""
    if not url["path"]:
        return
    try:
        target = read_ini(url["path"]).get("internetshortcut", {}).get("url", "")
    except (OSError, ValueError) as e:
        found.note("the Internet shortcut is well formed", False, f"{url['name']} cannot be read: {e}")
        return
    why = start_page.problem(target) if target else None
    found.note("the Internet shortcut is well formed", bool(target) and not why,
               (f"URL={target}" + (f": {why}" if why else "")) if target else "no [InternetShortcut] URL= line")
    if address is None:
        found.note("the Internet shortcut points to the start-page address", False,
                   f"{target}: no start-page address could be read from the menu program: {fault}")
    else:
        found.note("the Internet shortcut points to the start-page address", target == address,
                   f"{target} (the start-page address {source} is {address})")


def file_entry(button, name, root, disc):
    """A wanted file's findings; path only where there is a file to read."""
    status, path = find(root, name)
    link = link_in(root, path) if path and root == disc else None
    return {"for": button, "name": name, "status": status, "path": path if status != "other" else None,
            "found_as": str(Path(path).relative_to(root)) if path else None,
            "is": kind_of(path) if status == "other" else None,
            "link": {"name": link[0], "to": link[1]} if link else None}


def check(disc, install=None, address=None, case_sensitive=False, tree=None):
    """The findings on the disc folder (tree: the DiscTree of it, when the caller has walked it)."""
    disc = Path(disc)
    found = Findings(case_sensitive)
    autorun_program = autorun_checks(disc, found)
    files = [file_entry(button, name, disc, disc) for button, name in wanted_files(autorun_program)]
    if install is not None:
        name = TEXTS["kGameProgram"].lstrip("\\")
        entry = file_entry("Play", name, install, disc)
        files.append(dict(entry, name=str(Path(install) / name)))
    for what, detail in (tree or DiscTree(disc)).problems():
        found.note(what, False, detail)

    menu = next(f for f in files if f["for"] == "the menu program")
    program, fault = load_program(menu["path"])
    given_address, source = address, "given with --address"
    if address is None and program is not None:
        try:
            address = compiled_address(program)
        except ValueError as e:
            fault = str(e).rstrip(".")
        source = f"carried by {program.name}"
    shortcut_checks(next(f for f in files if f["name"] == TEXTS["kWebsiteShortcut"]), address, source, fault, found)
    if menu["path"]:
        found.checks.extend(program_checks(program, fault))
    found.checks.extend(address_agreement(program, fault, given_address))
    signature_checks, signature_warnings = signature_report(menu["path"], program)
    found.checks.extend(signature_checks)
    found.warnings.extend(signature_warnings)
    found.warnings.extend(branding_warnings(program, address))

    for f in files:
        if f["status"] == "case":
            found.case_warning(f["name"], f["found_as"])
    ok = all(found.in_case(f["status"]) for f in files) and all(c["ok"] for c in found.checks)
    return {"disc": str(disc), "ok": ok, "case_sensitive": case_sensitive,
            "address": {"value": address, "from": source if address else None},
            "files": files, "checks": found.checks, "warnings": found.warnings}


def report(result):
    lines = [f"{'button':24} {'file':40} status"]
    for f in result["files"]:
        status = {"found": "found", "missing": "MISSING", "case": f"ONLY AS {f['found_as']}",
                  "other": f"NOT A FILE: {f['found_as']} is {f['is']}"}[f["status"]]
        if f["link"]:
            status += f" (through the link {f['link']['name']} -> {f['link']['to']}: the image holds the file itself)"
        lines.append(f"{f['for']:24} {printable(f['name']):40} {printable(status)}")
    lines.append("")
    for c in result["checks"]:
        lines.append(f"{'ok  ' if c['ok'] else 'FAIL'} {c['check']}: {printable(c['detail'])}")
    for w in result["warnings"]:
        lines.append(f"warning: {printable(w)}")
    lines.append("")
    count = len(result["warnings"])
    lines.append(("The disc is ready" + (f", with {count} warning{'s' if count > 1 else ''} above." if count else ".")
                  if result["ok"] else "The disc is not ready: see the lines above."))
    return "\n".join(lines)


def disc_names():
    """What a disc must hold, for the tools' help."""
    width = max(len(name) for _, name in wanted_files())
    return ("The names a disc must hold, as the menu names them (\\ is a folder):\n"
            + "".join(f"  {name:{width}}  for {button}\n" for button, name in wanted_files())
            + f"  {'autorun.inf':{width}}  starts the menu: open={MENU_PROGRAM}, icon={MENU_PROGRAM},0, "
              f"label=the disc's volume label (at most {JOLIET_LABEL_UNITS} characters)\n")


def add_options(ap):
    """The checker's options, which the image maker takes too."""
    ap.add_argument("--install", metavar="DIR", help="an installation folder, to look for the game (orvane.exe) there too")
    ap.add_argument("--address", metavar="URL",
                    help="the start-page address the Internet shortcut must point to "
                         "(by default the one the disc's menu program carries)")
    ap.add_argument("--case-sensitive", action="store_true",
                    help="a name found only in another letter case is an error, for a disc read through its Rock "
                         "Ridge names (Linux); without it, a warning (Windows finds it on the Joliet names)")


def main(argv=None):
    doc = __doc__.format(placeholder=DEFAULT_ADDRESS)
    ap = argparse.ArgumentParser(description=doc.split("\n\n", 1)[0].splitlines()[0],
                                 epilog=doc.split("\n\n", 1)[1] + "\n" + disc_names(),
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("disc", help="the disc's root folder")
    add_options(ap)
    ap.add_argument("--json", action="store_true", help="print the findings as JSON")
    args = ap.parse_args(argv)
    if not Path(args.disc).is_dir():
        print(f"check_disc: {args.disc} is not a folder", file=sys.stderr)
        return 2
    if args.address is not None:
        why = start_page.problem(args.address)
        if why:
            print(f"check_disc: --address {printable(args.address)} cannot be the start page: {why}.", file=sys.stderr)
            return 2
    try:
        result = check(args.disc, args.install, args.address, args.case_sensitive)
    except OSError as e:
        print(f"check_disc: {e.filename or args.disc} cannot be read: {e.strerror or e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("check_disc: stopped", file=sys.stderr)
        return 130
    try:
        print(json.dumps(result, indent=2) if args.json else report(result))
        sys.stdout.flush()
    except BrokenPipeError:
        # The reader (head, a pager) stopped reading: nothing more to say, and no traceback.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    return 0 if result["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
