"""The one rule for the publisher's address, as each part that applies it refuses a bad one: the
rule itself (tools/start_page.py), the branding tool, the disc checker's reading of the shortcut,
and the build at configure time, each with one sentence.

    test_start_page.py
"""
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TOOLS = ROOT / "tools"
sys.path.insert(0, str(TOOLS))
import check_disc  # noqa: E402

LONGEST = "http://www.example.org/" + "a" * 231 + "/"  # 255 characters
NOT_IPV4 = ("its host {} ends with a number, so browsers read it as an IPv4 address, and it is not one written as "
            "four numbers from 0 to 255.")
# (address, what the refusal says after "cannot be the start page: ")
BAD = [
    ("http://www.brämblewick.net/",
     "its host is not ASCII; write it in its Punycode form, http://www.xn--brmblewick-r5a.net/."),
    ("https://bücher.example/läden/",
     "its host is not ASCII; write it in its Punycode form, https://xn--bcher-kva.example/l%C3%A4den/."),
    # IDNA 2008, not 2003: ß and final sigma are letters of their own, a joiner out of place is refused.
    ("https://straße.example/",
     "its host is not ASCII; write it in its Punycode form, https://xn--strae-oqa.example/."),
    ("https://ς.example/", "its host is not ASCII; write it in its Punycode form, https://xn--3xa.example/."),
    ("http://www.example.com/a/ä/", "it holds 'ä' (U+00E4), and an address holds printable ASCII only "
                                     "(percent-encode it, as %XX bytes of its UTF-8)."),
    ("http://www.example.com/a b/", "it holds a blank at character 25 (write it as %20)."),
    ('http://www.example.com/"/', "it holds '\"' at character 24, which no address the menu carries may hold."),
    ("http://www.example.com/\x07/", "it holds the control character U+0007."),
    ("www.example.com/", "it has no http:// or https:// at its start."),
    ("HTTP://www.example.com/", "its http:// or https:// must be written in small letters."),
    ("http://example.org/?a=b", "it does not end with a slash."),
    ("http://example.org/a/#top", "it does not end with a slash."),
    ("http://www.example.com", "it does not end with a slash."),
    (LONGEST[:-1] + "a/", "it is 256 characters long and the program holds at most 255."),
    ("ftp://ftp.example.com/", "its scheme is ftp://, and the start page must be http:// or https://."),
    ("http:///shop/", "it names no host."),
    ("", "it is empty."),
    (" http://www.example.com/", "it has a blank at its start."),
    ("http://www.example.com/ ", "it has a blank at its end."),
    # Hosts and ports no browser reaches.
    ("http://[::1/", "its host [::1 opens a [ that no ] closes."),
    ("http://[::g]/", "its host [::g] is not an IPv6 address."),
    ("http://[::1]x/", "its host [::1] is followed by x, where only a colon and a port may be."),
    ("https://www.example.org:99999/", "its port 99999 is not a number from 1 to 65535."),
    ("https://www.example.org:65536/", "its port 65536 is not a number from 1 to 65535."),
    ("https://www.example.org:0/", "its port 0 is not a number from 1 to 65535."),
    ("http://ex.org:abc/", "its port abc is not a number from 1 to 65535."),
    ("http://ex.org:/", "it has a colon after its host but no port."),
    ("http://a..b/", "its host a..b has an empty label (a dot at its start or end, or two dots together)."),
    ("http://example.org./", "its host example.org. has an empty label (a dot at its start or end, or two dots together)."),
    ("http://-bad-.example/", "its host -bad-.example has the label -bad-, which starts or ends with a hyphen."),
    ("http://exa_mple.org/", "its host exa_mple.org holds '_', and a host name holds letters, digits, hyphens and dots only."),
    ("http://" + "a" * 64 + ".org/", "its host has a label of 64 characters, and a label holds at most 63."),
    ("http://" + ("a" * 63 + ".") * 4 + "org/", "its host is 259 characters, and a host name holds at most 253."),
    ("http://" + ("a" * 63 + ".") * 3 + "a" * 62 + "/", "its host is 254 characters, and a host name holds at most 253."),
    ("http://" + ("a" * 63 + ".") * 3 + "a" * 61 + "/", "it is 261 characters long and the program holds at most 255."),
    # What browsers read as an IPv4 address, or cannot open at all.
    ("http://256.1.1.1/", NOT_IPV4.format("256.1.1.1")),
    ("https://example.123/", NOT_IPV4.format("example.123")),
    ("https://0x7f.1/", NOT_IPV4.format("0x7f.1")),
    ("https://010.0.0.1/", NOT_IPV4.format("010.0.0.1")),
    ("https://[fe80::1%25eth0]/", "its host [fe80::1%25eth0] names a zone (after %), which is only for this "
     "computer's own network links."),
    ("http://example.org/%00/", "it holds %00 at character 20, an encoded zero byte."),
    ("http://example.org/%zz/", "it holds a % at character 20 that two hexadecimal digits do not follow (write a % itself as %25)."),
    ("http://example.org/%4/", "it holds a % at character 20 that two hexadecimal digits do not follow (write a % itself as %25)."),
]
# Hosts IDNA 2008 refuses, as the refusal shows them (the library's own reason follows in brackets).
IDNA_REFUSED = [("https://a\u200db.example/", "a\\u200db.example"), ("https://xn--zz.example/", "xn--zz.example"),
                ("https://\u2665.example/", "\u2665.example")]
GOOD = ["http://www.example.com/", "https://www.example.org/shop/", "http://localhost:8080/x/?a=1&b=%20/", LONGEST,
        "http://[::1]:8080/", "http://[2001:db8::1]/",
        "https://123.example/", "https://xn--strae-oqa.example/", "http://192.0.2.7:65535/", "https://x-1.example-2.org/%41%2f/"]


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True)


class AddressRule(unittest.TestCase):
    def test_the_rule_and_the_branding_tool_refuse_alike(self):
        for address, why in BAD:
            with self.subTest(address=address):
                rule = run(sys.executable, TOOLS / "start_page.py", address)
                self.assertEqual((rule.returncode, rule.stderr),
                                 (1, f"the address {address} cannot be the start page: {why}\n"))
                with tempfile.TemporaryDirectory() as tmp:
                    brand = run(sys.executable, TOOLS / "brand_program.py", Path(tmp, "orvane-menu.exe"),
                                "--art", tmp, "--address", address, "--out", Path(tmp, "out.exe"))
                    self.assertEqual((brand.returncode, brand.stderr),
                                     (1, f"brand_program: --address {address} cannot be the start page: {why}\n"))
                    self.assertEqual(list(Path(tmp).iterdir()), [])
        for address in GOOD:
            with self.subTest(address=address):
                self.assertEqual(run(sys.executable, TOOLS / "start_page.py", address).returncode, 0)

    def test_a_host_idna_2008_refuses_is_refused_with_no_other_host_suggested(self):
        for address, host in IDNA_REFUSED:
            with self.subTest(address=address):
                rule = run(sys.executable, TOOLS / "start_page.py", address)
                self.assertEqual(rule.returncode, 1)
                self.assertRegex(rule.stderr, "^" + re.escape(f"the address {address} cannot be the start page: its host "
                                                              f"{host} is not a name that IDNA 2008 allows (")
                                 + r"[^\n]+\), so it has no Punycode form that browsers open\.\n$")
                self.assertNotIn("xn--", rule.stderr.replace("xn--zz", ""))

    def test_the_resource_holds_the_address_and_zeros(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = Path(tmp, "STARTPAGE.bin")
            self.assertEqual(run(sys.executable, TOOLS / "start_page.py", "--resource", out, LONGEST).returncode, 0)
            self.assertEqual(out.read_bytes(), LONGEST.encode() + b"\0")
            self.assertEqual(run(sys.executable, TOOLS / "start_page.py", "--resource", out, "http://a/").returncode, 0)
            self.assertEqual(out.read_bytes(), b"http://a/" + bytes(247))
            self.assertEqual(run(sys.executable, TOOLS / "start_page.py", "--resource", out, "http://a b/").returncode, 1)
            self.assertEqual(out.read_bytes(), b"http://a/" + bytes(247), "a refused address writes nothing")

    def test_the_checker_calls_a_shortcut_with_a_bad_address_ill_formed(self):
        with tempfile.TemporaryDirectory() as tmp:
            for address, why in BAD[:8]:
                with self.subTest(address=address):
                    Path(tmp, "ironmoss.url").write_text(f"[InternetShortcut]\r\nURL={address}\r\n", encoding="utf-8")
                    found = {c["check"]: c for c in check_disc.check(tmp)["checks"]}
                    shortcut = found["the Internet shortcut is well formed"]
                    self.assertFalse(shortcut["ok"])
                    self.assertEqual(shortcut["detail"], f"URL={address}: {why[:-1]}")

    def test_the_build_refuses_a_bad_address_at_configure_time(self):
        with tempfile.TemporaryDirectory() as tmp:
            for address, why in (BAD[0], next(b for b in BAD if '"' in b[0])):
                with self.subTest(address=address):
                    result = run("cmake", "-S", ROOT, "-B", tmp, f"-DORVANE_START_PAGE={address}", "-DORVANE_SDL=OFF",
                                 "-DORVANE_TESTS=OFF", "-DORVANE_BENCH=OFF")
                    self.assertNotEqual(result.returncode, 0)
                    # CMake wraps the sentence over lines.
                    self.assertIn(f"ORVANE_START_PAGE {address} cannot be the start page: {why}",
                                  " ".join(result.stderr.split()))
                    self.assertNotIn("Generating done", result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
