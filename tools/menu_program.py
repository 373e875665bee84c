"""The menu program's resources as the kit reads and writes them: the four sheets (RT_BITMAP
BITMAP_1 .. BITMAP_4) and the start-page address (RT_RCDATA STARTPAGE), where they lie in the file;
its Authenticode signature; its PE checksum.

PE files are read with Debian's python3-pefile, a maintained reader that has met far stranger
programs than ours: the kit reads a program a publisher hands it and must not misread one.
"""
import datetime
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
IMPORT = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]


class ProgramError(ValueError):
    """The program is not one the kit can read or write; str() says why."""


class MenuProgram:
    """A Windows program's bytes with the places of the menu's resources."""

    def __init__(self, data, name, menu=True):
        """menu: refuse at once a program without the menu's resources (otherwise only when
        places is first asked for, so that any Windows program can be looked at)."""
        self.name, self.data = name, bytes(data)
        try:
            self.pe = pefile.PE(data=self.data, fast_load=True)
            self.pe.parse_data_directories(directories=[RESOURCE])
        except pefile.PEFormatError as e:
            raise ProgramError(f"{name} is not a Windows program ({e.value})") from None
        self.bits = 32 if self.pe.OPTIONAL_HEADER.Magic == 0x10B else 64
        # A program cut short (a download or a copy that stopped) would be written out cut short.
        headers = self.pe.OPTIONAL_HEADER.SizeOfHeaders
        if headers > len(self.data):
            raise ProgramError(f"{name} is cut short: its headers run to byte {headers}, and it ends at byte "
                               f"{len(self.data)}")
        ends = [s.PointerToRawData + s.SizeOfRawData for s in self.pe.sections if s.SizeOfRawData]
        if any(end > len(self.data) for end in ends) or any("larger than file" in w or "truncated" in w.lower()
                                                            for w in self.pe.get_warnings()):
            raise ProgramError(f"{name} is cut short: its sections run to byte {max(ends, default=0)}, and it "
                               f"ends at byte {len(self.data)}")
        self._places = None
        if menu:
            self.places

    @property
    def places(self):
        """{name: (file offset, size)} of the sheets and the address; ProgramError when the
        program has not got them."""
        if self._places is None:
            self._places = self._find_places()
        return self._places

    def _find_places(self):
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


def read_limited(path, limit, what=None):
    """The bytes of the file at path, read only when it is a regular file of at most limit
    bytes: a disc's name may be a pipe, a device or endless. ProgramError saying why otherwise."""
    what = what or str(path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    with os.fdopen(fd, "rb") as f:
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            kind = ("a folder" if stat.S_ISDIR(mode) else "a named pipe" if stat.S_ISFIFO(mode) else
                    "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(mode) else "a socket")
            raise ProgramError(f"{what} is {kind}, not a file")
        data = f.read(limit + 1)
    if len(data) > limit:
        size = f"{limit >> 20} MiB" if limit >= 1 << 20 else f"{limit >> 10} KiB"
        raise ProgramError(f"{what} is over {size}, far more than it can be")
    return data


def read(path, menu=True, name=None):
    """The program at path, read as read_limited reads (at most MAX_PROGRAM bytes). menu=False
    reads any Windows program, the menu's resources looked for only when asked."""
    name = name or str(path)
    data = read_limited(path, MAX_PROGRAM, name)
    return MenuProgram(data, name, menu)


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


# The extended key usages by the names openssl and Windows give them; others by their number.
USAGE_NAMES = {"1.3.6.1.5.5.7.3.3": "Code Signing", "1.3.6.1.5.5.7.3.1": "TLS Web Server Authentication",
               "1.3.6.1.5.5.7.3.2": "TLS Web Client Authentication", "1.3.6.1.5.5.7.3.4": "E-mail Protection",
               "1.3.6.1.5.5.7.3.8": "Time Stamping", "1.3.6.1.5.5.7.3.9": "OCSP Signing"}
# A name's attributes as osslsigncode writes a subject (/CN=.../O=...).
SHORT_NAMES = {"2.5.4.3": "CN", "2.5.4.6": "C", "2.5.4.7": "L", "2.5.4.8": "ST", "2.5.4.10": "O", "2.5.4.11": "OU",
               "1.2.840.113549.1.9.1": "emailAddress", "2.5.4.5": "serialNumber"}


def _x509():
    try:
        from cryptography import x509
        from cryptography.hazmat.primitives.serialization import pkcs7
    except ImportError:
        raise OSError("the certificate reader is not installed: it comes in Debian's python3-cryptography package "
                      "(apt-get install python3-cryptography)") from None
    return x509, pkcs7


class Certificate:
    """What the kit asks of a certificate, read with python3-cryptography: subject, as
    osslsigncode shows it; usages, its extended key usages by name, or None for a certificate
    without the extension, which allows every use; not_before and not_after, UTC; and the
    certificate itself."""

    def __init__(self, cert):
        x509, _ = _x509()
        self.cert = cert
        self.subject = "".join(f"/{SHORT_NAMES.get(a.oid.dotted_string, a.oid.dotted_string)}={a.value}"
                               for rdn in cert.subject.rdns for a in rdn)
        try:
            usages = cert.extensions.get_extension_for_class(x509.ExtendedKeyUsage).value
            self.usages = [USAGE_NAMES.get(u.dotted_string, u.dotted_string) for u in usages]
        except x509.ExtensionNotFound:
            self.usages = None
        utc = datetime.timezone.utc
        self.not_before = cert.not_valid_before.replace(tzinfo=utc)
        self.not_after = cert.not_valid_after.replace(tzinfo=utc)

    def date_problem(self, now=None):
        """Why the certificate cannot sign now (expired, or not yet valid), or None."""
        now = now or datetime.datetime.now(datetime.timezone.utc)
        if now > self.not_after:
            return f"its certificate expired on {self.not_after:%Y-%m-%d %H:%M} UTC"
        if now < self.not_before:
            return f"its certificate is valid only from {self.not_before:%Y-%m-%d %H:%M} UTC"
        return None


def certificate(pem):
    """The first certificate in the PEM bytes pem; ValueError when there is none."""
    x509, _ = _x509()
    try:
        return Certificate(x509.load_pem_x509_certificate(pem))
    except ValueError:
        raise ValueError("it is not a PEM certificate") from None


def signer_certificate(path, signer):
    """The certificate that signed the program at path (the one whose subject is signer, or the
    only one that is no authority's), as a Certificate; None when it cannot be found among the
    signature's certificates. Raises OSError when osslsigncode cannot be run."""
    x509, pkcs7 = _x509()
    with tempfile.TemporaryDirectory(prefix="orvane-signature.") as work:
        sig = Path(work, "signature.pem")
        run(["osslsigncode", "extract-signature", "-pem", "-in", str(path), "-out", str(sig)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not sig.is_file():
            return None
        try:
            certs = [Certificate(c) for c in pkcs7.load_pem_pkcs7_certificates(read_limited(sig, MAX_PROGRAM))]
        except ValueError:
            return None
    named = [c for c in certs if c.subject == signer]

    def authority(c):
        try:
            return c.cert.extensions.get_extension_for_class(x509.BasicConstraints).value.ca
        except x509.ExtensionNotFound:
            return False

    leaves = [c for c in certs if not authority(c)]
    return named[0] if named else leaves[0] if len(leaves) == 1 else None
