"""The menu program's resources as the kit reads and writes them: the four sheets (RT_BITMAP
BITMAP_1 .. BITMAP_4) and the start-page address (RT_RCDATA STARTPAGE), where they lie in the file;
its Authenticode signature; its PE checksum.

PE files are read with Debian's python3-pefile, a maintained reader that has met far stranger
programs than ours: the kit reads a program a publisher hands it and must not misread one.
"""
import os
import re
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import pefile
except ImportError:
    sys.exit("the PE reader is not installed: it comes in Debian's python3-pefile package "
             "(apt-get install python3-pefile)")

RT_BITMAP, RT_RCDATA = 2, 10
SHEETS = [f"BITMAP_{n}" for n in range(1, 5)]
# What a sheet resource is: the 40-byte header of a 460 x 289 16-bit bitmap, its rows, two bytes.
SHEET_SIZE = 265922
ADDRESS = "STARTPAGE"
SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
RESOURCE = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]


class ProgramError(ValueError):
    """The program is not one the kit can read or write; str() says why."""


class MenuProgram:
    """A Windows program's bytes with the places of the menu's resources."""

    def __init__(self, data, name):
        self.name, self.data = name, bytes(data)
        try:
            self.pe = pefile.PE(data=self.data, fast_load=True)
            self.pe.parse_data_directories(directories=[RESOURCE])
        except pefile.PEFormatError as e:
            raise ProgramError(f"{name} is not a Windows program ({e.value})") from None
        self.bits = 32 if self.pe.OPTIONAL_HEADER.Magic == 0x10B else 64
        # A program cut short (a download or a copy that stopped) would be written out cut short.
        ends = [s.PointerToRawData + s.SizeOfRawData for s in self.pe.sections if s.SizeOfRawData]
        if any(end > len(self.data) for end in ends) or any("larger than file" in w or "truncated" in w.lower()
                                                            for w in self.pe.get_warnings()):
            raise ProgramError(f"{name} is cut short: its sections run to byte {max(ends, default=0)}, and it "
                               f"ends at byte {len(self.data)}")
        self.places = self._places()

    def _places(self):
        """{name: (file offset, size)} of the sheets and the address, each checked to lie in
        the file and to have exactly one language."""
        wanted = {RT_BITMAP: SHEETS, RT_RCDATA: [ADDRESS]}
        places = {}
        root = getattr(self.pe, "DIRECTORY_ENTRY_RESOURCE", None)
        for kind in root.entries if root else []:
            if kind.id not in wanted or not hasattr(kind, "directory"):
                continue
            for entry in kind.directory.entries:
                name = str(entry.name) if entry.name is not None else None
                if name not in wanted[kind.id] or not hasattr(entry, "directory"):
                    continue
                languages = entry.directory.entries
                if len(languages) != 1:
                    raise ProgramError(f"{self.name} holds {name} in {len(languages)} languages; "
                                       "the menu's program holds one")
                data = languages[0].data.struct
                try:
                    offset = self.pe.get_offset_from_rva(data.OffsetToData)
                except pefile.PEFormatError:
                    offset = None
                if offset is None or offset + data.Size > len(self.data):
                    raise ProgramError(f"{self.name}: the resource {name} lies outside the file")
                places[name] = (offset, data.Size)
        missing = [n for n in SHEETS + [ADDRESS] if n not in places]
        if missing:
            raise ProgramError(f"{self.name} is not the menu's program or is an older build: it has no "
                               + ", ".join(missing) + " resource" + ("s" if len(missing) > 1 else ""))
        for name in SHEETS:
            if places[name][1] != SHEET_SIZE:
                raise ProgramError(f"{self.name}: its {name} is {places[name][1]} bytes, not the {SHEET_SIZE} "
                                   "of a sheet of the menu")
        return places

    def resource(self, name):
        offset, size = self.places[name]
        return self.data[offset:offset + size]

    def signature(self):
        """(file offset, size) of the Authenticode signature, or None for an unsigned program."""
        entry = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY]
        return (entry.VirtualAddress, entry.Size) if entry.VirtualAddress and entry.Size else None

    def checksum_offset(self):
        return self.pe.OPTIONAL_HEADER.get_field_absolute_offset("CheckSum")

    def stored_checksum(self):
        return self.pe.OPTIONAL_HEADER.CheckSum

    def right_checksum(self):
        return self.pe.generate_checksum()


MAX_PROGRAM = 64 << 20  # the menu program is about a megabyte
TOOL_SECONDS = 300  # osslsigncode and openssl work locally, but a time stamp asks a server


def run(args, **options):
    """A signing tool run with no input from the terminal and a bound on its time; a tool that
    does not finish is an OSError, as one that cannot be started is."""
    if "input" not in options:
        options.setdefault("stdin", subprocess.DEVNULL)
    try:
        return subprocess.run(args, timeout=TOOL_SECONDS, **options)
    except subprocess.TimeoutExpired:
        raise OSError(f"{args[0]} did not finish within {TOOL_SECONDS} seconds") from None


def read(path):
    """The program at path. Only a regular file of at most MAX_PROGRAM bytes is read: a disc's
    name may be a pipe, a device or endless."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise ProgramError(f"{path} is not a file")
    with os.fdopen(fd, "rb") as f:
        data = f.read(MAX_PROGRAM + 1)
    if len(data) > MAX_PROGRAM:
        raise ProgramError(f"{path} is over {MAX_PROGRAM >> 20} MiB: no menu program is that large")
    return MenuProgram(data, str(path))


def signature_facts(path, ca_file=None):
    """What osslsigncode finds of a signed program's signature: (the signer's subject, whether
    the signature matches the program's bytes, whether the signer's certificate leads to a trusted
    authority, osslsigncode's report). Raises OSError when osslsigncode cannot be run."""
    args = ["osslsigncode", "verify", "-in", str(path)] + (["-CAfile", str(ca_file)] if ca_file else [])
    result = run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    out = result.stdout
    current = re.search(r"Current message digest\s*:\s*([0-9A-F]+)", out)
    calculated = re.search(r"Calculated message digest\s*:\s*([0-9A-F]+)", out)
    signer = re.search(r"Signer's certificate:.*?Subject:\s*(\S.*?)\s*$", out, re.S | re.M)
    intact = bool(current and calculated and current.group(1) == calculated.group(1))
    trusted = intact and result.returncode == 0 and "Signature verification: ok" in out
    return (signer.group(1) if signer else None), intact, trusted, out


def certificate_usages(pem):
    """(subject, extended key usages) of the first certificate in the PEM text pem: the usages as
    openssl names them ("Code Signing"), or None for a certificate without the extension, which
    allows every use. Raises OSError when openssl cannot be run, ValueError when pem is not a
    certificate."""
    result = run(["openssl", "x509", "-noout", "-subject", "-nameopt", "compat", "-ext", "extendedKeyUsage"],
                            input=pem, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    if result.returncode != 0:
        raise ValueError("it is not a PEM certificate")
    lines = result.stdout.splitlines()
    subject = next((l.split("=", 1)[1].strip() for l in lines if l.startswith("subject=")), None)
    at = next((i for i, l in enumerate(lines) if l.startswith("X509v3 Extended Key Usage")), None)
    if at is None or at + 1 >= len(lines):
        return subject, None
    return subject, [u.strip() for u in lines[at + 1].split(",") if u.strip()]


def signer_usages(path, signer):
    """The extended key usages of the certificate that signed the program at path (the one whose
    subject is signer), as certificate_usages gives them; None when it has none or cannot be found
    among the signature's certificates. Raises OSError when osslsigncode or openssl cannot be run."""
    with tempfile.TemporaryDirectory(prefix="orvane-signature.") as work:
        sig = Path(work, "signature.pem")
        run(["osslsigncode", "extract-signature", "-pem", "-in", str(path), "-out", str(sig)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not sig.is_file():
            return None
        certs = run(["openssl", "pkcs7", "-in", str(sig), "-print_certs"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace").stdout
    blocks = re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", certs, re.S)
    for block in blocks:
        try:
            subject, usages = certificate_usages(block + "\n")
        except ValueError:
            continue
        if signer is None or subject == signer:
            return usages
    return None
