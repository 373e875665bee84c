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
from kit_fixtures import make_certificates, paint_looks, pe_checksum  # noqa: E402

ADDRESS = "https://www.example.org/shop/"
_built = (BUILD / "orvane-menu.exe").read_bytes()
DISC_PROGRAM = _built[struct.unpack_from("<I", _built, 0x3C)[0] + 24:][:2] == b"\x0b\x01"  # PE32: the disc's


def run(*args, env=None, cwd=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, env=env, cwd=cwd)


def resource_table(data):
    """{(type, name): (offset, size)} as the independent reader finds them."""
    return {(k, n): (off, size) for k, n, _, size, off in resources(data)}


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
        # Only the checker's own tools on its PATH: osslsigncode can be left out.
        no_signer = self.tmp / "no-osslsigncode"
        no_signer.mkdir(exist_ok=True)
        for tool in ("openssl",):
            (no_signer / tool).unlink(missing_ok=True)
            (no_signer / tool).symlink_to(shutil.which(tool))
        unsigned_warning = ("the menu program is not signed, so Windows names no publisher when it starts "
                            "(tools/brand_program.py --sign-cert CERT.pem --sign-key KEY.pem signs it)")
        signer = "/CN=Bramblewick Publishing/O=Bramblewick"
        cases = [  # how the program is made, without osslsigncode, ready, the signature check's line, the warning
            ("unsigned", False, True, None, unsigned_warning),
            ("signed", False, True, f"ok   the menu program's signature verifies: signed by {signer}; the signature "
                                    f"matches the program",
             f"the menu program is signed by {signer}, and its certificate does not lead to an authority this "
             f"machine trusts"),
            # osslsigncode names no signer once the digests differ.
            ("changed after signing", False, False, "FAIL the menu program's signature verifies: signed, "
             "but the signature does not match the program: it was changed after it was signed, and Windows will call "
             "it damaged; sign it again", None),
            ("changed after signing", True, False, "FAIL the menu program's signature verifies: it is signed, and its "
             "signature cannot be verified here: install osslsigncode (apt-get install osslsigncode) to verify it", None),
            ("signed with a web server's certificate", False, False, "FAIL the menu program's signature verifies: "
             "signed by /CN=www.example.org, with a certificate that is not for code signing (its extended key usage "
             "is TLS Web Server Authentication), which Windows does not accept; sign it with a code-signing "
             "certificate", None),
        ]
        for how, hide_signer, ready, says, warning in cases:
            with self.subTest(how=how, without_osslsigncode=hide_signer):
                extra = () if how == "unsigned" else ("--sign-cert", self.certs["cert"], "--sign-key", self.certs["key"])
                result = self.brand(program, *extra, "--shortcut", disc / "ironmoss.url", program=self.program)
                self.assertEqual(result.returncode, 0, result.stderr)
                if how == "changed after signing":
                    data = bytearray(program.read_bytes())
                    offset, _ = resource_table(bytes(data))[("BITMAP", "BITMAP_2")]
                    data[offset + 100] ^= 0xFF
                    program.write_bytes(bytes(data))
                if how == "signed with a web server's certificate":  # osslsigncode itself signs with anything
                    plain = self.tmp / "plain.exe"
                    self.brand(plain, "--shortcut", disc / "ironmoss.url", program=self.program)
                    program.unlink()
                    signed = run("osslsigncode", "sign", "-certs", self.certs["web_cert"], "-key", self.certs["web_key"],
                                 "-h", "sha256", "-in", plain, "-out", program)
                    self.assertEqual(signed.returncode, 0, signed.stdout)
                env = dict(os.environ, PATH=str(no_signer)) if hide_signer else None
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

    def test_refusals_write_nothing(self):
        bad_art = self.tmp / "bad-art"
        shutil.copytree(self.art, bad_art)
        from PIL import Image
        Image.new("RGB", (460, 288)).save(bad_art / "hover.png")
        not_menu = self.tmp / "not-menu.exe"
        not_menu.write_bytes(self.original[:4096])
        cut_end = self.tmp / "cut-end.exe"
        cut_end.write_bytes(self.original[:-1000])
        cases = [  # what, arguments, what the refusal says
            ("the program itself as the output", dict(out=self.program), "which it reads"),
            ("art of the wrong size", dict(art=bad_art), "hover.png"),
            ("a program cut short", dict(program=not_menu), "not-menu.exe"),
            ("a program without its last 1000 bytes", dict(program=cut_end),
             f"{cut_end} is cut short: its sections run to byte {len(self.original)}, and it ends at byte "
             f"{len(self.original) - 1000}"),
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
