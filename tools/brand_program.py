#!/usr/bin/python3
"""Writes the publisher's art and website address into a built menu program; no compiler needed.

    tools/brand_program.py PROGRAM.exe --art DIR --address URL --out OUT.exe
                           [--shortcut FILE.url] [--sign-cert CERT.pem --sign-key KEY.pem] [--dither]

PROGRAM.exe is the menu program as built (the kit's orvane-menu.exe, the 32-bit disc program, or
the 64-bit test build). DIR holds the four looks, disabled.png, normal.png, hover.png and
pressed.png, each 460 x 289, which are compiled as tools/compile_sheets.py compiles them
(colours cut to 5 bits a channel; its --help says what the pictures must be). URL is the
publisher's website: the start page the tick box writes and what the disc's Internet shortcut
opens, an absolute http:// or https:// address of printable ASCII ending with a slash, at most
255 characters (tools/start_page.py holds the rule).

OUT.exe is a copy of PROGRAM.exe with its four sheets and its address resource replaced where
they lie (their sizes are fixed) and the PE checksum made right; every other byte is kept. The
copy is read back and compared before it is written. --shortcut also writes the disc's Internet
shortcut (ironmoss.url) with the same address, so that the two cannot disagree.

A signed program (Authenticode) is refused, as branding breaks its signature, unless
--sign-cert and --sign-key are given: the old signature is then dropped and the branded program
is signed with that certificate and key (PEM files) by osslsigncode, SHA-256. The certificate
must be one for code signing, and the key its own; a key protected by a passphrase needs
--sign-pass-file FILE, the file holding the passphrase. --timestamp URL
adds a time stamp from that server (so the signature outlives the certificate).

Nothing is written when anything is refused, and never over PROGRAM.exe. Exit status 0 only when
everything asked for was written and read back.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compile_sheets  # noqa: E402
import menu_program  # noqa: E402
import start_page  # noqa: E402
from compile_sheets import ArtError, write_all  # noqa: E402
from stops import Stopped, catch_stops  # noqa: E402

MAX_PROGRAM = menu_program.MAX_PROGRAM


class Refused(Exception):
    pass


def compiled_sheets(art, dither):
    """The four sheet resources compiled from the looks in art, in the order BITMAP_1 ..
    BITMAP_4. The one place the branding tool compiles art: what compile_sheets.py writes, less
    the bitmap file's 14-byte header."""
    with tempfile.TemporaryDirectory(prefix="brand-sheets.") as out:
        try:
            compile_sheets.compile_sheets(art, out, dither=dither)
        except ArtError as e:
            raise Refused(f"the art in {shown(art)}: {e}") from None
        sheets = [Path(out, f"BITMAP_{n}.bmp").read_bytes()[14:] for n in range(1, 5)]
    for n, sheet in enumerate(sheets, 1):
        if len(sheet) != menu_program.SHEET_SIZE:
            raise Refused(f"BITMAP_{n} compiled to {len(sheet)} bytes, not {menu_program.SHEET_SIZE}")
    return sheets


def unsigned(program):
    """The program's bytes without its signature: the certificate table (which lies at the end
    of the file, outside every section) cut off and its directory entry cleared."""
    offset, size = program.signature()
    sections_end = max(s.PointerToRawData + s.SizeOfRawData for s in program.pe.sections)
    if offset < sections_end or offset + size > len(program.data) or program.data[offset + size:].strip(b"\0"):
        raise Refused(f"{program.name}: its signature does not lie at the end of the file, after its sections; "
                      "it cannot be signed again")
    data = bytearray(program.data[:offset])
    entry = program.pe.OPTIONAL_HEADER.DATA_DIRECTORY[menu_program.SECURITY].get_file_offset()
    data[entry:entry + 8] = bytes(8)
    return menu_program.MenuProgram(data, program.name)


def brand(program, sheets, address):
    """The branded bytes: the sheets and the address where they lie, the checksum made right."""
    data = bytearray(program.data)
    resources = dict(zip(menu_program.SHEETS, sheets))
    resources[menu_program.ADDRESS] = start_page.resource(address)
    for name, content in resources.items():
        offset, size = program.places[name]
        if len(content) != size:
            raise Refused(f"{program.name}: its {name} resource is {size} bytes, and {len(content)} are to go there; "
                          "is it an older build of the menu?")
        data[offset:offset + size] = content
    branded = menu_program.MenuProgram(data, program.name)
    at = branded.checksum_offset()
    data[at:at + 4] = branded.right_checksum().to_bytes(4, "little")
    return bytes(data), resources


def read_back(data, base, resources, what, ignore=()):
    """Refuses unless data, read as a program, holds exactly the resources, a right checksum and
    base's bytes everywhere else (but in the ranges of ignore, as (offset, size))."""
    try:
        got = menu_program.MenuProgram(data, what)
    except menu_program.ProgramError as e:
        raise Refused(f"the branded program cannot be read back: {e}") from None
    for name, content in resources.items():
        if got.places[name] != base.places[name] or got.resource(name) != content:
            raise Refused(f"the branded program does not read back: {name} is not what was written")
    try:
        start_page.from_resource(got.resource(menu_program.ADDRESS))
    except start_page.AddressError as e:
        raise Refused(f"the branded program does not read back: {e}") from None
    if got.stored_checksum() != got.right_checksum():
        raise Refused("the branded program does not read back: its PE checksum is wrong")
    skip = [got.places[n] for n in resources] + [(got.checksum_offset(), 4), *ignore]
    kept = bytearray(data[:len(base.data)])
    for offset, size in skip:
        kept[offset:offset + size] = base.data[offset:offset + size]
    if bytes(kept) != base.data:
        first = next(i for i in range(len(base.data)) if kept[i] != base.data[i])
        raise Refused(f"the branded program does not read back: byte {first} changed outside the resources")
    return got


def run_signer(args):
    try:
        return menu_program.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    except OSError as e:
        raise Refused(f"osslsigncode cannot be run: {e.strerror or e}") from None


MAX_PEM = 1 << 20  # a certificate, a key or a passphrase: a few kilobytes


def read_small(option, path):
    try:
        return menu_program.read_limited(path, MAX_PEM, f"{option} {shown(path)}")
    except OSError as e:
        raise Refused(f"{option} {shown(path)} cannot be read: {e.strerror or e}") from None


def check_signing(cert, key, pass_file):
    """The signing certificate (a menu_program.Certificate), after refusing, before anything is
    signed, a certificate that is not for code signing or not valid now (expired, or not yet
    valid), a key protected by a passphrase that is not given, and a key that is not the
    certificate's. Read with python3-cryptography."""
    try:
        from cryptography.exceptions import UnsupportedAlgorithm
        from cryptography.hazmat.primitives import serialization
    except ImportError:
        raise Refused("signing needs the certificate reader: Debian's python3-cryptography package "
                      "(apt-get install python3-cryptography)") from None
    try:
        certificate = menu_program.certificate(read_small("--sign-cert", cert))
    except ValueError:
        raise Refused(f"--sign-cert {shown(cert)} is not a PEM certificate") from None
    if certificate.usages is not None and "Code Signing" not in certificate.usages:
        raise Refused(f"--sign-cert {shown(cert)} is not a code-signing certificate: its extended key usage is "
                      f"{', '.join(certificate.usages)}, without Code Signing")
    dates = certificate.date_problem()
    if dates:
        raise Refused(f"--sign-cert {shown(cert)} cannot sign now: {dates}, and Windows calls a signature made with "
                      f"it invalid")
    # The passphrase is the file's first line, as osslsigncode and openssl read it.
    passphrase = read_small("--sign-pass-file", pass_file).splitlines()[:1] if pass_file else []
    try:
        private = serialization.load_pem_private_key(read_small("--sign-key", key),
                                                     passphrase[0] if passphrase else None)
    except TypeError:  # protected, and no passphrase given (or one given for a plain key)
        if not pass_file:
            raise Refused(f"--sign-key {shown(key)} is protected by a passphrase; give the passphrase in a file with "
                          f"--sign-pass-file FILE") from None
        private = None
    except (ValueError, UnsupportedAlgorithm):  # not a key, or the wrong passphrase
        private = None
    if private is None:
        raise Refused(f"--sign-key {shown(key)} cannot be read as a PEM private key"
                      + (" with the passphrase in --sign-pass-file" if pass_file else ""))
    spki = (serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    if private.public_key().public_bytes(*spki) != certificate.cert.public_key().public_bytes(*spki):
        raise Refused(f"--sign-key {shown(key)} is not the key of the certificate {shown(cert)}")
    return certificate


def sign(data, base, resources, cert, key, timestamp, folder, pass_file=None, wanted=None):
    """The branded bytes signed, after they read back as the unsigned ones do; wanted, the
    subject the signature must name (the certificate's)."""
    with tempfile.TemporaryDirectory(prefix="brand-sign.", dir=folder) as work:
        plain, signed = Path(work, "branded.exe"), Path(work, "signed.exe")
        plain.write_bytes(data)
        args = ["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-h", "sha256"]
        if timestamp:
            args += ["-ts", timestamp]
        if pass_file:
            args += ["-readpass", str(pass_file)]
        result = run_signer(args + ["-in", str(plain), "-out", str(signed)])
        if result.returncode != 0 or not signed.is_file():
            last = [line for line in result.stdout.splitlines() if line.strip()][-3:]
            raise Refused("osslsigncode could not sign the branded program: " + " / ".join(last))
        out = signed.read_bytes()
        try:
            signer, intact, _, _ = menu_program.signature_facts(signed)
        except OSError as e:
            raise Refused(f"osslsigncode cannot be run: {e.strerror or e}") from None
    got = menu_program.MenuProgram(out, "the signed program")
    place = got.signature()
    if place is None or not intact:
        raise Refused("the signed program does not read back: its signature does not match it")
    entry = got.pe.OPTIONAL_HEADER.DATA_DIRECTORY[menu_program.SECURITY].get_file_offset()
    # Signing adds the certificate table (after zeros that align it) and names it in the header.
    if out[len(data):place[0]].strip(b"\0"):
        raise Refused("the signed program does not read back: bytes were added before its signature")
    read_back(out, base, resources, "the signed program", ignore=[(entry, 8)])
    if wanted and signer != wanted:
        raise Refused(f"the signed program names the signer {signer}, not {wanted}")
    return out, signer


def shown(path):
    """A path as the tool reports it: absolute, so that a relative one says where it went."""
    return os.path.abspath(path)


def check_paths(args):
    program = Path(args.program)
    if not program.is_file():
        raise Refused(f"{shown(program)} " + ("is not a file" if program.exists() else "does not exist"))
    if program.stat().st_size > MAX_PROGRAM:
        raise Refused(f"{shown(program)} is {program.stat().st_size} bytes; the menu program is far smaller")
    art = Path(args.art)
    if not art.is_dir():
        raise Refused(f"--art {shown(art)} is not a folder" + ("" if art.exists() else " (it does not exist)"))
    outputs = [("--out", Path(args.out))] + ([("--shortcut", Path(args.shortcut))] if args.shortcut else [])
    # Everything the tool reads, the paintings too: an output over one would destroy it.
    inputs = [program] + [Path(p) for p in (args.sign_cert, args.sign_key, args.sign_pass_file) if p]
    inputs += [Path(folder, name) for folder, _, names in os.walk(art) for name in names]
    for option, path in outputs:
        why = compile_sheets.output_problem(option, shown(path))
        if why:
            raise Refused(why)
        real_art = os.path.realpath(art)
        if os.path.commonpath([os.path.realpath(path), real_art]) == real_art:
            raise Refused(f"{option} {shown(path)} lies in the art folder {shown(art)}, which it reads; "
                          f"write it elsewhere")
        for source in inputs:
            if os.path.realpath(path) == os.path.realpath(source) or (path.exists() and os.path.samefile(path, source)):
                raise Refused(f"{option} {shown(path)} is {shown(source)}, which it reads; write it elsewhere")
    if args.shortcut and os.path.realpath(args.shortcut) == os.path.realpath(args.out):
        raise Refused(f"--out and --shortcut both name {shown(args.out)}")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], epilog="\n\n".join(__doc__.split("\n\n")[2:]),
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("program", metavar="PROGRAM.exe", help="the menu program as built (never written to)")
    ap.add_argument("--art", metavar="DIR", required=True,
                    help="the folder of disabled.png, normal.png, hover.png and pressed.png (460 x 289 each)")
    ap.add_argument("--address", metavar="URL", required=True,
                    help="the publisher's website, e.g. https://www.example.org/shop/ (ending with a slash)")
    ap.add_argument("--out", metavar="OUT.exe", required=True, help="where the branded program goes")
    ap.add_argument("--shortcut", metavar="FILE.url", help="also write the disc's Internet shortcut (ironmoss.url) for the address")
    ap.add_argument("--sign-cert", metavar="CERT.pem", help="sign the branded program with this code-signing certificate (with --sign-key)")
    ap.add_argument("--sign-key", metavar="KEY.pem", help="the certificate's private key (with --sign-cert)")
    ap.add_argument("--sign-pass-file", metavar="FILE",
                    help="with --sign-key: the file holding the key's passphrase, for a key protected by one")
    ap.add_argument("--timestamp", metavar="URL", help="with --sign-cert: time-stamp the signature at this RFC 3161 server")
    ap.add_argument("--dither", action="store_true", help="compile the looks with an ordered dither (for gradients)")
    args = ap.parse_args(argv)
    if bool(args.sign_cert) != bool(args.sign_key):
        ap.error("--sign-cert and --sign-key go together")
    if args.sign_pass_file and not args.sign_key:
        ap.error("--sign-pass-file goes with --sign-cert and --sign-key")
    if args.timestamp and not args.sign_cert:
        ap.error("--timestamp needs --sign-cert and --sign-key")
    catch_stops()
    state = {"written": False}
    try:
        start_page.check(args.address, "--address")
        check_paths(args)
        if args.sign_cert:
            if shutil.which("osslsigncode") is None:
                raise Refused("signing needs osslsigncode (apt-get install osslsigncode)")
            certificate = check_signing(args.sign_cert, args.sign_key, args.sign_pass_file)
        try:
            program = menu_program.read(shown(args.program))
        except OSError as e:
            raise Refused(f"{shown(args.program)} cannot be read: {e.strerror or e}") from None
        if program.signature():
            if not args.sign_cert:
                raise Refused(f"{shown(args.program)} is signed (Authenticode), and branding breaks its signature; give "
                              "--sign-cert and --sign-key to sign the branded program again")
            program = unsigned(program)
        sheets = compiled_sheets(args.art, args.dither)
        data, resources = brand(program, sheets, args.address)
        read_back(data, program, resources, "the branded program")
        signer = None
        if args.sign_cert:
            data, signer = sign(data, program, resources, args.sign_cert, args.sign_key, args.timestamp,
                                Path(args.out).parent, args.sign_pass_file, certificate.subject)
        files = {Path(args.out): data}
        if args.shortcut:
            files[Path(args.shortcut)] = f"[InternetShortcut]\r\nURL={args.address}\r\n".encode("ascii")
        write_all(files)
        state["written"] = True
        os.chmod(args.out, 0o755)
    except start_page.AddressError as e:
        print(f"brand_program: {e}", file=sys.stderr)
        return 1
    except (Refused, ArtError, menu_program.ProgramError) as e:
        print(f"brand_program: {e}; nothing was written", file=sys.stderr)
        return 1
    except Stopped as e:
        print("brand_program: stopped; " + ("everything was written" if state["written"] else "nothing was written"),
              file=sys.stderr)
        return 128 + e.signum
    at = program.checksum_offset()
    checksum = int.from_bytes(data[at:at + 4], "little")
    print(f"wrote {shown(args.out)}: the {program.bits}-bit menu program with the four sheets from {shown(args.art)} and the "
          f"address {args.address}, PE checksum {checksum:#010x}, " + (f"signed by {signer}" if signer else "unsigned"))
    if args.shortcut:
        print(f"wrote {shown(args.shortcut)}: URL={args.address}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
