"""The branding tool on a Windows build's program: the sheets and the address written where they
lie, every other byte kept, the checksum right, signatures made and refused, nothing written on a
refusal.

    test_brand_program.py WINDOWS-BUILD-FOLDER

The program's resources are read back with tests/e2e/pe_resources.py and the checksum computed
here, not with the tool's own reader.
"""
import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else ROOT / "build-win32"
BRAND = ROOT / "tools" / "brand_program.py"
COMPILE = ROOT / "tools" / "compile_sheets.py"
CHECKER = ROOT / "tools" / "check_disc.py"
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from pe_resources import resources  # noqa: E402
from kit_fixtures import dated_certificates, make_certificates, paint_looks, pe_checksum  # noqa: E402
sys.path.insert(0, str(ROOT / "tools"))
import brand_program  # noqa: E402
import menu_program  # noqa: E402

ADDRESS = "https://www.example.org/shop/"
_built = (BUILD / "orvane-menu.exe").read_bytes()
DISC_PROGRAM = _built[struct.unpack_from("<I", _built, 0x3C)[0] + 24:][:2] == b"\x0b\x01"  # PE32: the disc's


def run(*args, env=None, cwd=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, env=env, cwd=cwd)


def resource_table(data):
    """{(type, name): (offset, size)} as the independent reader finds them."""
    return {(k, n): (off, size) for k, n, _, size, off in resources(data)}


def resources_places(data):
    return [(off, size) for _, _, _, size, off in resources(data)]


def not_valid(cert):
    """(not before, not after) of a PEM certificate, as openssl prints them, in minutes."""
    out = run("openssl", "x509", "-noout", "-startdate", "-enddate", "-dateopt", "iso_8601", "-in", cert).stdout
    dates = dict(line.split("=", 1) for line in out.splitlines())
    return dates["notBefore"][:16], dates["notAfter"][:16]


def size_of_headers(data):
    """The optional header's SizeOfHeaders: where the first section may start."""
    return struct.unpack_from("<I", data, struct.unpack_from("<I", data, 0x3C)[0] + 24 + 60)[0]


def checksum_offset(data):
    return struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64


class Brand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="orvane-brand-"))
        cls.program = cls.tmp / "orvane-menu.exe"
        shutil.copy(BUILD / "orvane-menu.exe", cls.program)
        cls.original = cls.program.read_bytes()
        cls.art = cls.tmp / "art"
        paint_looks(cls.art)
        # What compile_sheets.py makes of the art: the resources, less the file header.
        sheets = cls.tmp / "sheets"
        result = run(sys.executable, COMPILE, "--from", cls.art, "--out", sheets)
        assert result.returncode == 0, result.stderr
        cls.sheets = [(sheets / f"BITMAP_{n}.bmp").read_bytes()[14:] for n in range(1, 5)]
        cls.certs = make_certificates(cls.tmp / "certs")
        cls.certs.update(dated_certificates(cls.certs, cls.tmp / "certs"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def brand(self, out, *extra, program=None, address=ADDRESS):
        return run(sys.executable, BRAND, program or self.program, "--art", self.art, "--address", address,
                   "--out", out, *extra)

    def assertBranded(self, data, base, address=ADDRESS, ignore=(), whole=None):
        """data holds the sheets and the address where base holds its own, and base's bytes
        everywhere else (but in ignore); whole, the file data begins (data itself unless it is
        signed), has a right checksum."""
        whole = whole or data
        table, base_table = resource_table(data), resource_table(base)
        changed = []
        for n, sheet in enumerate(self.sheets, 1):
            offset, size = table[("BITMAP", f"BITMAP_{n}")]
            self.assertEqual((offset, size), base_table[("BITMAP", f"BITMAP_{n}")])
            self.assertEqual(data[offset:offset + size], sheet, f"BITMAP_{n}")
            changed.append((offset, size))
        offset, size = table[("RCDATA", "STARTPAGE")]
        self.assertEqual((offset, size), base_table[("RCDATA", "STARTPAGE")])
        self.assertEqual(data[offset:offset + size], address.encode() + bytes(256 - len(address)))
        changed.append((offset, size))
        at = checksum_offset(data)
        self.assertEqual(struct.unpack_from("<I", whole, at)[0], pe_checksum(whole))
        changed += [(at, 4), *ignore]
        kept = bytearray(data[:len(base)])
        for offset, size in changed:
            kept[offset:offset + size] = base[offset:offset + size]
        self.assertEqual(bytes(kept), base, "a byte outside the sheets, the address and the checksum changed")

    def test_the_branded_program_holds_the_sheets_and_the_address_and_nothing_else_changes(self):
        out, url = self.tmp / "branded.exe", self.tmp / "ironmoss.url"
        result = self.brand(out, "--shortcut", url)
        self.assertEqual(result.returncode, 0, result.stderr)
        data = out.read_bytes()
        self.assertEqual(len(data), len(self.original))
        self.assertBranded(data, self.original)
        # A pixel of each look as the painter put it (an exact 5-bit level): the sheet is bottom-up.
        for n, (r, g, b) in enumerate([(0, 0, 255), (255, 0, 0), (0, 255, 0), (255, 255, 255)], 1):
            offset, _ = resource_table(data)[("BITMAP", f"BITMAP_{n}")]
            x, y = 300, 70  # inside Play
            pixel = struct.unpack_from("<H", data, offset + 40 + 2 * ((288 - y) * 460 + x))[0]
            self.assertEqual(pixel, (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3), f"BITMAP_{n}")
        self.assertEqual(url.read_bytes(), f"[InternetShortcut]\r\nURL={ADDRESS}\r\n".encode())
        self.assertEqual(self.program.read_bytes(), self.original, "the program it read is kept")
        # The branded program branded again: the new address, the rest as it was.
        again = self.tmp / "again.exe"
        result = self.brand(again, program=out, address="http://www.example.net/")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertBranded(again.read_bytes(), self.original, "http://www.example.net/")

    def test_signing_and_signed_programs(self):
        certs = self.certs
        signed = self.tmp / "signed.exe"
        sign = ("--sign-cert", certs["cert"], "--sign-key", certs["key"])
        result = self.brand(signed, *sign)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("signed by /CN=Bramblewick Publishing", result.stdout)
        verify = run("osslsigncode", "verify", "-in", signed, "-CAfile", certs["ca"])
        self.assertEqual(verify.returncode, 0, verify.stdout)
        data = signed.read_bytes()
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        directory = pe + 24 + (96 if data[pe + 24] == 0x0B and data[pe + 25] == 0x01 else 112) + 4 * 8
        table, size = struct.unpack_from("<II", data, directory)
        self.assertEqual(table + size, len(data), "the signature is the file's end")
        self.assertEqual(data[len(self.original):table].strip(b"\0"), b"", "only zeros align the signature")
        self.assertBranded(data[:len(self.original)], self.original, ignore=[(directory, 8)], whole=data)
        # A signed program is refused unless it is signed again; nothing is written.
        for extra, code in (((), 1), (sign, 0)):
            with self.subTest(extra=extra):
                out = self.tmp / f"from-signed-{code}.exe"
                result = self.brand(out, *extra, program=signed, address="http://www.example.net/")
                self.assertEqual(result.returncode, code, result.stderr)
                if code:
                    self.assertIn("is signed (Authenticode), and branding breaks its signature", result.stderr)
                    self.assertFalse(out.exists())
                else:
                    self.assertEqual(run("osslsigncode", "verify", "-in", out, "-CAfile", certs["ca"]).returncode, 0)
        # Signed with another publisher's key: the signature does not verify against the test CA.
        stranger = self.tmp / "stranger.exe"
        result = self.brand(stranger, "--sign-cert", certs["other_cert"], "--sign-key", certs["other_key"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotEqual(run("osslsigncode", "verify", "-in", stranger, "-CAfile", certs["ca"]).returncode, 0)

    def test_certificates_and_keys_that_cannot_sign_are_refused_before_signing(self):
        certs = self.certs
        cases = [  # what, the signing options, what the refusal says (None: it signs)
            ("a web server's certificate", ("--sign-cert", certs["web_cert"], "--sign-key", certs["web_key"]),
             f"--sign-cert {certs['web_cert']} is not a code-signing certificate: its extended key usage is "
             f"TLS Web Server Authentication, without Code Signing"),
            ("another certificate's key", ("--sign-cert", certs["cert"], "--sign-key", certs["other_key"]),
             f"--sign-key {certs['other_key']} is not the key of the certificate {certs['cert']}"),
            ("a key under a passphrase", ("--sign-cert", certs["cert"], "--sign-key", certs["enc_key"]),
             f"--sign-key {certs['enc_key']} is protected by a passphrase; give the passphrase in a file with "
             f"--sign-pass-file FILE"),
            ("the wrong passphrase", ("--sign-cert", certs["cert"], "--sign-key", certs["enc_key"],
                                      "--sign-pass-file", certs["other_cert"]),
             f"--sign-key {certs['enc_key']} cannot be read as a PEM private key with the passphrase in --sign-pass-file"),
            ("a certificate that is not one", ("--sign-cert", certs["key"], "--sign-key", certs["key"]),
             f"--sign-cert {certs['key']} is not a PEM certificate"),
            # Windows calls a signature invalid that a certificate made out of its dates.
            ("an expired certificate", ("--sign-cert", certs["expired"], "--sign-key", certs["key"]),
             f"--sign-cert {certs['expired']} cannot sign now: its certificate expired on "
             f"{not_valid(certs['expired'])[1]} UTC, and Windows calls a signature made with it invalid"),
            ("a certificate not yet valid", ("--sign-cert", certs["future"], "--sign-key", certs["key"]),
             f"--sign-cert {certs['future']} cannot sign now: its certificate is valid only from "
             f"{not_valid(certs['future'])[0]} UTC, and Windows calls a signature made with it invalid"),
            ("a key under a passphrase, with it", ("--sign-cert", certs["cert"], "--sign-key", certs["enc_key"],
                                                  "--sign-pass-file", certs["pass"]), None),
        ]
        for what, sign, says in cases:
            with self.subTest(what):
                out = self.tmp / "signing.exe"
                out.unlink(missing_ok=True)
                result = self.brand(out, *sign)
                if says is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    verify = run("osslsigncode", "verify", "-in", out, "-CAfile", certs["ca"])
                    self.assertEqual(verify.returncode, 0, verify.stdout)
                    continue
                self.assertEqual((result.returncode, result.stderr),
                                 (1, f"brand_program: {says}; nothing was written\n"))
                self.assertFalse(out.exists())

    @unittest.skipUnless(DISC_PROGRAM, "the disc checker wants the 32-bit disc program: the win32 build runs this")
    def test_the_checker_reports_the_signature(self):
        disc = self.tmp / "disc"
        shutil.copytree(BUILD / "disc", disc)
        program = disc / "orvane-menu.exe"
        # The checker's PATH: everything, only osslsigncode (no openssl: the kit does not need it), or nothing.
        only_signer, nothing = self.tmp / "only-osslsigncode", self.tmp / "no-tools"
        for folder in (only_signer, nothing):
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir()
        (only_signer / "osslsigncode").symlink_to(shutil.which("osslsigncode"))
        unsigned_warning = ("the menu program is not signed, so Windows names no publisher when it starts "
                            "(tools/brand_program.py --sign-cert CERT.pem --sign-key KEY.pem signs it)")
        signer = "/CN=Bramblewick Publishing/O=Bramblewick"
        untrusted = (f"the menu program is signed by {signer}, and its certificate does not lead to an authority this "
                     f"machine trusts")
        cases = [  # how the program is made, the checker's PATH, ready, the signature check's line, the warning
            ("unsigned", None, True, None, unsigned_warning),
            ("signed", None, True, f"ok   the menu program's signature verifies: signed by {signer}; the signature "
                                   f"matches the program", untrusted),
            ("signed", only_signer, True, f"ok   the menu program's signature verifies: signed by {signer}; the "
                                          f"signature matches the program", untrusted),
            # osslsigncode names no signer once the digests differ.
            ("changed after signing", None, False, "FAIL the menu program's signature verifies: signed, "
             "but the signature does not match the program: it was changed after it was signed, and Windows will call "
             "it damaged; sign it again", None),
            ("changed after signing", nothing, False, "FAIL the menu program's signature verifies: it is signed, and its "
             "signature cannot be verified here: install osslsigncode (apt-get install osslsigncode) to verify it", None),
            ("signed with a web server's certificate", None, False, "FAIL the menu program's signature verifies: "
             "signed by /CN=www.example.org, with a certificate that is not for code signing (its extended key usage "
             "is TLS Web Server Authentication), which Windows does not accept; sign it with a code-signing "
             "certificate", None),
            ("signed with an expired certificate", only_signer, False, "FAIL the menu program's signature verifies: "
             f"signed by {signer}, but its certificate expired on {not_valid(self.certs['expired'])[1]} UTC and the "
             "signature has no time stamp from when it was valid, so Windows calls the signature invalid; sign it again "
             "with a valid certificate", None),
        ]
        for how, path, ready, says, warning in cases:
            with self.subTest(how=how, path=path and path.name):
                extra = () if how == "unsigned" else ("--sign-cert", self.certs["cert"], "--sign-key", self.certs["key"])
                result = self.brand(program, *extra, "--shortcut", disc / "ironmoss.url", program=self.program)
                self.assertEqual(result.returncode, 0, result.stderr)
                if how == "changed after signing":
                    data = bytearray(program.read_bytes())
                    offset, _ = resource_table(bytes(data))[("BITMAP", "BITMAP_2")]
                    data[offset + 100] ^= 0xFF
                    program.write_bytes(bytes(data))
                if how.startswith("signed with"):  # osslsigncode itself signs with anything
                    cert, key = ((self.certs["web_cert"], self.certs["web_key"]) if "web" in how else
                                 (self.certs["expired"], self.certs["key"]))
                    plain = self.tmp / "plain.exe"
                    self.brand(plain, "--shortcut", disc / "ironmoss.url", program=self.program)
                    program.unlink()
                    signed = run("osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-in", plain,
                                 "-out", program)
                    self.assertEqual(signed.returncode, 0, signed.stdout)
                env = dict(os.environ, PATH=str(path)) if path else None
                result = run("/usr/bin/python3", CHECKER, disc, "--install", disc / "game", env=env)
                self.assertEqual(result.returncode, 0 if ready else 1, result.stdout)
                lines = result.stdout.splitlines()
                self.assertEqual([l for l in lines if "signature verifies" in l], [says] if says else [])
                self.assertEqual(warning is not None, f"warning: {warning}" in lines, result.stdout)
                json_result = run("/usr/bin/python3", CHECKER, disc, "--install", disc / "game", "--json", env=env)
                found = json.loads(json_result.stdout)
                self.assertEqual(found["ok"], ready)
                self.assertEqual(warning in found["warnings"], warning is not None, found["warnings"])
                if ready:
                    count = len(found["warnings"])
                    self.assertEqual(lines[-1], f"The disc is ready, with {count} warning{'s' if count > 1 else ''} above.")
                else:
                    self.assertEqual(lines[-1], "The disc is not ready: see the lines above.")

    def test_the_tools_own_safety_nets_refuse_what_they_guard_against(self):
        base = menu_program.read(self.program)
        data, resources = brand_program.brand(base, self.sheets, ADDRESS)
        self.assertEqual(brand_program.read_back(data, base, resources, "branded").data, data)
        at = checksum_offset(data)
        first_section = size_of_headers(data)  # a byte of code, in no resource
        self.assertFalse(any(o <= first_section < o + n for o, n in resources_places(data)))

        def with_checksum(changed):
            changed[at:at + 4] = struct.pack("<I", pe_checksum(bytes(changed)))
            return bytes(changed)

        changed = bytearray(data)
        changed[first_section] ^= 0xFF
        cases = [  # name, the bytes read back, what the refusal says
            ("a byte changed outside the resources", with_checksum(changed),
             f"the branded program does not read back: byte {first_section} changed outside the resources"),
            ("a wrong checksum", data[:at] + struct.pack("<I", pe_checksum(data) ^ 1) + data[at + 4:],
             "the branded program does not read back: its PE checksum is wrong"),
        ]
        for name, got, says in cases:
            with self.subTest(name):
                with self.assertRaises(brand_program.Refused) as refused:
                    brand_program.read_back(got, base, resources, "branded")
                self.assertEqual(str(refused.exception), says)

        # A signed program's signature taken off: the table cut off and its directory entry cleared.
        signed = self.tmp / "net-signed.exe"
        result = self.brand(signed, "--sign-cert", self.certs["cert"], "--sign-key", self.certs["key"])
        self.assertEqual(result.returncode, 0, result.stderr)
        signed_data = signed.read_bytes()
        pe = struct.unpack_from("<I", signed_data, 0x3C)[0]
        entry = pe + 24 + (96 if DISC_PROGRAM else 112) + 4 * 8
        table, size = struct.unpack_from("<II", signed_data, entry)
        self.assertNotEqual((table, size), (0, 0))
        plain = brand_program.unsigned(menu_program.read(signed)).data
        self.assertEqual(len(plain), table)
        self.assertEqual(plain[entry:entry + 8], bytes(8))
        self.assertEqual(plain[:entry] + plain[entry + 8:], signed_data[:entry] + signed_data[entry + 8:table])

        # A signature that names another signer than the certificate's.
        real = menu_program.signature_facts
        try:
            menu_program.signature_facts = lambda path, ca_file=None: ("/CN=Somebody Else",) + real(path, ca_file)[1:]
            with self.assertRaises(brand_program.Refused) as refused:
                brand_program.sign(data, base, resources, self.certs["cert"], self.certs["key"], None, self.tmp,
                                   wanted="/CN=Bramblewick Publishing/O=Bramblewick")
        finally:
            menu_program.signature_facts = real
        self.assertEqual(str(refused.exception), "the signed program names the signer /CN=Somebody Else, not "
                                                 "/CN=Bramblewick Publishing/O=Bramblewick")

    def test_an_output_that_is_not_a_file_is_left_as_it_is(self):
        nodes = [("a named pipe", "named pipe", lambda path: os.mkfifo(path))]
        if os.geteuid() == 0:  # a device node of our own, the kind /dev/null is
            nodes.append(("a device", "device", lambda path: os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))))
        for name, kind, make in nodes:
            for option in ("--out", "--shortcut"):
                with self.subTest(name, option=option):
                    node = self.tmp / "node"
                    node.unlink(missing_ok=True)
                    make(node)
                    before = os.stat(node)
                    out = node if option == "--out" else self.tmp / "beside.exe"
                    result = self.brand(out, *(("--shortcut", node) if option == "--shortcut" else ()))
                    self.assertEqual((result.returncode, result.stderr),
                                     (1, f"brand_program: {option} {node} is a {kind}, not a file, and only a file is "
                                         f"replaced; write it elsewhere; nothing was written\n"))
                    after = os.stat(node)
                    self.assertEqual((after.st_ino, after.st_mode, after.st_rdev), (before.st_ino, before.st_mode, before.st_rdev))
                    self.assertFalse((self.tmp / "beside.exe").exists())
        if os.geteuid() != 0:
            self.skipTest("a device node needs root to be made: only the named pipe was tried")

    def test_refusals_write_nothing(self):
        bad_art = self.tmp / "bad-art"
        shutil.copytree(self.art, bad_art)
        from PIL import Image
        Image.new("RGB", (460, 288)).save(bad_art / "hover.png")
        not_menu = self.tmp / "not-menu.exe"
        not_menu.write_bytes(self.original[:4096])
        cut_end = self.tmp / "cut-end.exe"
        cut_end.write_bytes(self.original[:-1000])
        cut_300 = self.tmp / "cut-300.exe"
        cut_300.write_bytes(self.original[:300])
        cases = [  # what, arguments, what the refusal says
            ("the program itself as the output", dict(out=self.program), "which it reads"),
            ("art of the wrong size", dict(art=bad_art), "hover.png"),
            ("a program cut short", dict(program=not_menu), "not-menu.exe"),
            ("a program without its last 1000 bytes", dict(program=cut_end),
             f"{cut_end} is cut short: its sections run to byte {len(self.original)}, and it ends at byte "
             f"{len(self.original) - 1000}"),
            ("a program of its first 300 bytes", dict(program=cut_300),
             f"{cut_300} is cut short: its headers run to byte {size_of_headers(self.original)}, and it ends at byte 300"),
            ("a folder as the output", dict(out=self.tmp), "is a folder"),
            ("a shortcut over the program", dict(shortcut=self.program), "which it reads"),
            ("a certificate without its key", dict(extra=("--sign-cert", self.certs["cert"])), "go together"),
            # The paintings it reads, and anything else in their folder.
            ("a shortcut over a painting", dict(shortcut=self.art / "hover.png"),
             f"--shortcut {self.art / 'hover.png'} lies in the art folder {self.art}, which it reads; write it elsewhere"),
            ("the program over a painting", dict(out=self.art / "normal.png"),
             f"--out {self.art / 'normal.png'} lies in the art folder {self.art}, which it reads; write it elsewhere"),
            ("the program over a painting through a link", dict(out=self.tmp / "painting-link.exe"),
             f"--out {self.tmp / 'painting-link.exe'} lies in the art folder {self.art}, which it reads"),
            ("a painting named as the art folder", dict(art=self.art / "normal.png"),
             f"--art {self.art / 'normal.png'} is not a folder"),
        ]
        (self.tmp / "painting-link.exe").unlink(missing_ok=True)
        (self.tmp / "painting-link.exe").symlink_to(self.art / "pressed.png")
        paintings = {p: p.read_bytes() for p in self.art.iterdir()}
        for what, case, says in cases:
            with self.subTest(what):
                out = case.get("out", self.tmp / "refused.exe")
                url = case.get("shortcut", self.tmp / "refused.url")
                result = run(sys.executable, BRAND, case.get("program", self.program), "--art", case.get("art", self.art),
                             "--address", ADDRESS, "--out", out, "--shortcut", url, *case.get("extra", ()))
                self.assertIn(result.returncode, (1, 2), result.stdout)
                self.assertIn(says, result.stderr)
                self.assertFalse((self.tmp / "refused.exe").exists())
                self.assertFalse((self.tmp / "refused.url").exists())
                self.assertEqual(self.program.read_bytes(), self.original)
                self.assertEqual({p: p.read_bytes() for p in self.art.iterdir()}, paintings)
        # A relative path is named as the absolute one it stands for.
        result = run(sys.executable, BRAND, self.program, "--art", "art/normal.png", "--address", ADDRESS,
                     "--out", "refused.exe", cwd=self.tmp)
        self.assertEqual((result.returncode, result.stderr),
                         (1, f"brand_program: --art {self.tmp / 'art' / 'normal.png'} is not a folder; nothing was written\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
