"""The publisher's kit as a publisher meets it: the archive unpacked into a folder of its own and
its guide's commands run where no compiler, CMake or MinGW tool is on PATH, from four paintings
(one with a colour profile) and an address to a signed disc image that checks and reproduces.

    test_publisher_kit.py WIN32-BUILD-FOLDER

Prints the walk-through's wall time, from unpacking the archive to the second image.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else ROOT / "build-win32"
ARCHIVE = BUILD / "orvane-publisher-kit.zip"
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from pe_resources import resources  # noqa: E402
from kit_fixtures import make_certificates, paint_looks  # noqa: E402

ADDRESS = "https://www.example.org/shop/"
# What the guide's commands start: the rest of a Debian system (the compilers above all, and openssl,
# which the kit does not need) is not there.
NEEDED = ["python3", "sh", "dirname", "readlink", "xorriso", "osslsigncode"]
# The Python modules the kit's tools import beyond Python's own, whose Debian packages the guide's
# install line must name.
MODULES = ["PIL", "pefile", "idna", "cryptography"]
ABSENT = ["cc", "c++", "gcc", "g++", "cmake", "make", "i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc",
          "i686-w64-mingw32-windres"]


class PublisherKit(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-kit-"))
        self.addCleanup(shutil.rmtree, self.tmp)
        bin_dir = self.tmp / "bin"
        bin_dir.mkdir()
        for tool in NEEDED:
            found = shutil.which(tool, path="/usr/bin:/bin")  # the system's, as a publisher's machine has them
            self.assertIsNotNone(found, f"{tool} is needed for the kit's test")
            (bin_dir / tool).symlink_to(found)
        # No SOURCE_DATE_EPOCH: the image takes its dates from the disc's newest file, so that two
        # runs over the same disc give the same bytes without it.
        self.env = {"PATH": str(bin_dir), "HOME": str(self.tmp), "LANG": "C.UTF-8"}
        for tool in ABSENT + ["openssl"]:
            self.assertIsNone(shutil.which(tool, path=self.env["PATH"]))

    def run_kit(self, *args, cwd, ok=True):
        result = subprocess.run([str(a) for a in args], cwd=cwd, env=self.env, capture_output=True, text=True)
        if ok:
            self.assertEqual(result.returncode, 0, f"{args}: {result.stdout}{result.stderr}")
        return result

    def test_the_guides_install_line_names_every_package_the_kit_uses(self):
        guide = (ROOT / "tools" / "PUBLISHER.md").read_text()
        line = re.search(r"^apt-get install -y (.*)$", guide, re.M).group(1).split()
        self.assertIn("python3", line)
        paths = {tool: shutil.which(tool, path="/usr/bin:/bin") for tool in ("xorriso", "osslsigncode")}
        for module in MODULES:
            found = subprocess.run(["/usr/bin/python3", "-c", f"import {module}; print({module}.__file__)"],
                                   capture_output=True, text=True)
            self.assertEqual(found.returncode, 0, found.stderr)
            paths[module] = found.stdout.strip()
        for what, path in paths.items():
            with self.subTest(what):
                owner = subprocess.run(["dpkg", "-S", os.path.realpath(path)], capture_output=True, text=True)
                if owner.returncode != 0:
                    self.skipTest(f"{path} is not from a Debian package here: dpkg cannot say which package the guide needs")
                package = owner.stdout.split(":")[0]
                self.assertIn(package, line, f"{what} comes in {package}")
        install_deps = (ROOT / "tools" / "install_deps.sh").read_text()
        linux = re.search(r"^linux=\((.*?)\)", install_deps, re.M | re.S).group(1).split()
        self.assertEqual(set(line) - set(linux), set(), "CI installs what the guide does")

    def test_from_the_archive_to_a_checked_disc_image(self):
        certs = make_certificates(self.tmp / "certs")
        work = self.tmp / "publisher"
        work.mkdir()
        paint_looks(work / "art", profiled="hover")
        start = time.monotonic()

        self.run_kit("python3", "-m", "zipfile", "-e", ARCHIVE, ".", cwd=work)  # as the guide unpacks it
        names = zipfile.ZipFile(ARCHIVE).namelist()
        self.assertEqual({n.split("/")[0] for n in names}, {"orvane-publisher-kit"})
        kit = work / "orvane-publisher-kit"
        self.assertTrue((kit / "README.md").is_file())
        self.assertEqual((kit / "orvane-menu.exe").read_bytes(), (BUILD / "orvane-menu.exe").read_bytes())
        tools = sorted(p.name for p in (kit / "tools").iterdir())
        for name in tools:
            data = (kit / "tools" / name).read_bytes()
            self.assertFalse(data.startswith((b"MZ", b"\x7fELF")), f"{name} is a compiled program")
        for name in ("brand_program.py", "compile_sheets.py", "check_disc.py", "make_disc_image.sh"):
            self.assertIn(name, tools)

        # The guide's steps.
        self.run_kit("python3", "tools/compile_sheets.py", "--guide", "../guide.png", cwd=kit)
        disc = work / "disc"
        disc.mkdir()
        branded = self.run_kit("python3", "tools/brand_program.py", "orvane-menu.exe", "--art", "../art",
                               "--address", ADDRESS, "--out", disc / "orvane-menu.exe",
                               "--shortcut", disc / "ironmoss.url",
                               "--sign-cert", certs["cert"], "--sign-key", certs["key"], cwd=kit)
        self.assertIn("signed by /CN=Bramblewick Publishing", branded.stdout)
        # A host in another script: its IDNA 2008 form is suggested (python3-idna is there).
        refused = self.run_kit("python3", "tools/brand_program.py", "orvane-menu.exe", "--art", "../art",
                               "--address", "https://straße.example/", "--out", work / "refused.exe", cwd=kit, ok=False)
        self.assertEqual((refused.returncode, refused.stderr),
                         (1, "brand_program: --address https://straße.example/ cannot be the start page: its host is "
                             "not ASCII; write it in its Punycode form, https://xn--strae-oqa.example/.\n"))
        # The rest of the disc: the publisher's own files (here the demo disc's stand-ins).
        # autorun.inf pasted from the guide as written.
        guide = (kit / "README.md").read_text()
        pasted = textwrap.dedent(re.search(r"```ini\n(.*?)```", guide, re.S).group(1))
        self.assertEqual(pasted.strip().splitlines(), ["[autorun]", "open=orvane-menu.exe", "icon=orvane-menu.exe,0",
                                                       "label=Orvane Skelmar"])
        (disc / "autorun.inf").write_text(pasted)
        for name in ("setup.exe", "Art Book.pdf", "catalog cd/Kestlow.exe", "demki/index.chm"):
            (disc / name).parent.mkdir(exist_ok=True)
            shutil.copy(BUILD / "disc" / name, disc / name)
        checked = self.run_kit("python3", "tools/check_disc.py", disc, cwd=kit)
        # Branded and signed: the one warning is the test authority, which this machine does not trust.
        lines = checked.stdout.splitlines()
        self.assertEqual([l for l in lines if l.startswith("warning:")],
                         ["warning: the menu program is signed by /CN=Bramblewick Publishing/O=Bramblewick, and its "
                          "certificate does not lead to an authority this machine trusts"])
        self.assertEqual(lines[-1], "The disc is ready, with 1 warning above.")
        self.assertIn("ok   the menu program's signature verifies: signed by /CN=Bramblewick Publishing/O=Bramblewick; "
                      "the signature matches the program", lines)
        self.run_kit("sh", "tools/make_disc_image.sh", disc, work / "orvane.iso", cwd=kit)
        self.run_kit("sh", "tools/make_disc_image.sh", disc, work / "again.iso", cwd=kit)
        elapsed = time.monotonic() - start
        print(f"the walk-through from the archive took {elapsed:.1f} s (wall time)", file=sys.stderr)

        self.assertEqual((work / "orvane.iso").read_bytes(), (work / "again.iso").read_bytes(),
                         "the same disc gives the same image")
        # The program on the image: the compiled sheets, the address, a signature that verifies.
        extracted = self.tmp / "from-image.exe"
        subprocess.run(["xorriso", "-osirrox", "on", "-indev", str(work / "orvane.iso"), "-extract",
                        "/orvane-menu.exe", str(extracted)], check=True, capture_output=True)
        sheets = self.tmp / "sheets"
        self.run_kit("python3", "tools/compile_sheets.py", "--from", "../art", "--out", sheets, cwd=kit)
        data = extracted.read_bytes()
        found = {(k, n): data[off:off + size] for k, n, _, size, off in resources(data)}
        for n in range(1, 5):
            self.assertEqual(found[("BITMAP", f"BITMAP_{n}")], (sheets / f"BITMAP_{n}.bmp").read_bytes()[14:])
        self.assertEqual(found[("RCDATA", "STARTPAGE")], ADDRESS.encode().ljust(256, b"\0"))
        self.assertEqual((disc / "ironmoss.url").read_bytes(), f"[InternetShortcut]\r\nURL={ADDRESS}\r\n".encode())
        verify = subprocess.run(["osslsigncode", "verify", "-in", str(extracted), "-CAfile", certs["ca"]],
                                capture_output=True, text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout)

        # The kit's program put on the disc as it came: the checker knows it for unbranded.
        plain = work / "plain-disc"
        shutil.copytree(disc, plain)
        shutil.copy(kit / "orvane-menu.exe", plain / "orvane-menu.exe")
        (plain / "ironmoss.url").write_bytes(b"[InternetShortcut]\r\nURL=http://www.example.com/\r\n")
        unbranded = self.run_kit("python3", "tools/check_disc.py", plain, cwd=kit)
        self.assertEqual([l for l in unbranded.stdout.splitlines() if "not the publisher's" in l], [
            "warning: the menu program carries the build's placeholder address http://www.example.com/, not the "
            "publisher's: write yours with tools/brand_program.py --address URL (the Internet shortcut with --shortcut)",
            "warning: the menu program shows the built-in art, not the publisher's: write your four looks into it "
            "with tools/brand_program.py --art DIR"])

        # A shortcut that another address was written into: the disc is not ready, the image refused.
        (disc / "ironmoss.url").write_bytes(b"[InternetShortcut]\r\nURL=https://www.example.org/\r\n")
        refused = self.run_kit("python3", "tools/check_disc.py", disc, cwd=kit, ok=False)
        self.assertEqual(refused.returncode, 1)
        self.assertIn(f"FAIL the Internet shortcut points to the start-page address: https://www.example.org/ "
                      f"(the start-page address carried by orvane-menu.exe is {ADDRESS})", refused.stdout)
        image = self.run_kit("sh", "tools/make_disc_image.sh", disc, work / "wrong.iso", cwd=kit, ok=False)
        self.assertNotEqual(image.returncode, 0)
        self.assertFalse((work / "wrong.iso").exists())


if __name__ == "__main__":
    unittest.main(verbosity=2)
