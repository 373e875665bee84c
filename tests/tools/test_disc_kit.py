"""The disc checker and the disc image, on the Windows build's demo disc and on damaged copies.

    test_disc_kit.py WIN32-BUILD-FOLDER
"""
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else ROOT / "build-win32"
CHECKER = ROOT / "tools" / "check_disc.py"
IMAGER = ROOT / "tools" / "make_disc_image.sh"


def check(disc, *extra):
    result = subprocess.run([sys.executable, str(CHECKER), str(disc), *map(str, extra)], capture_output=True, text=True)
    return result.returncode, result.stdout


class DiscKit(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-disc-"))
        self.disc = self.tmp / "disc"
        shutil.copytree(BUILD / "disc", self.disc)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_the_demo_disc_is_ready(self):
        code, out = check(self.disc, "--install", self.disc / "game")
        self.assertEqual(code, 0, out)
        self.assertIn("The disc is ready.", out)

    def test_a_missing_file_another_case_and_another_address_are_found(self):
        (self.disc / "setup.exe").unlink()
        (self.disc / "Art Book.pdf").rename(self.disc / "ART BOOK.PDF")
        (self.disc / "ironmoss.url").write_text("[InternetShortcut]\r\nURL=http://www.elsewhere.example/\r\n")
        code, out = check(self.disc, "--json", "--install", self.tmp / "no-game")
        self.assertEqual(code, 1)
        found = json.loads(out)
        status = {f["name"]: f["status"] for f in found["files"]}
        self.assertEqual(status["setup.exe"], "missing")
        self.assertEqual(status["Art Book.pdf"], "case")
        self.assertEqual(status["catalog cd\\Kestlow.exe"], "found")
        self.assertEqual(status[str(self.tmp / "no-game" / "orvane.exe")], "missing")
        checks = {c["check"]: c for c in found["checks"]}
        self.assertFalse(checks["the Internet shortcut points to the start-page address"]["ok"])
        self.assertTrue(checks["the Internet shortcut is well formed"]["ok"])
        self.assertTrue(checks["the menu program is a GUI program"]["ok"])
        code, text = check(self.disc)
        self.assertIn("ONLY AS ART BOOK.PDF", text)
        self.assertIn("MISSING", text)
        self.assertIn("The disc is not ready", text)

    def test_autorun_and_program_faults_are_named(self):
        (self.disc / "autorun.inf").write_text("[autorun]\r\nopen=setup.exe\r\n")
        shutil.copy(BUILD / "stubs" / "setup.exe", self.disc / "setup.exe")
        (self.disc / "ironmoss.url").write_text("[InternetShortcut]\r\nURL=ftp://www.example.com/\r\n")
        code, out = check(self.disc, "--json")
        self.assertEqual(code, 1)
        checks = {c["check"]: c["ok"] for c in json.loads(out)["checks"]}
        self.assertFalse(checks["autorun.inf names the menu program"])
        self.assertFalse(checks["autorun.inf names an icon that is on the disc"])
        self.assertFalse(checks["the Internet shortcut is well formed"])
        # A console program is not the menu.
        self.assertFalse(checks["the menu program is a GUI program"])

    def test_the_image_keeps_every_name_and_the_program(self):
        image = self.tmp / "disc.iso"
        result = subprocess.run(["sh", str(IMAGER), str(self.disc), str(image)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        listing = subprocess.run(["xorriso", "-indev", str(image), "-find", "/"], capture_output=True, text=True).stdout
        names = {line.strip().strip("'") for line in listing.splitlines() if line.startswith("'")}
        for name in ("/orvane-menu.exe", "/autorun.inf", "/setup.exe", "/Art Book.pdf", "/catalog cd/Kestlow.exe",
                     "/demki/index.chm", "/ironmoss.url"):
            self.assertIn(name, names)
        out = self.tmp / "extracted.exe"
        subprocess.run(["xorriso", "-osirrox", "on", "-indev", str(image), "-extract", "/orvane-menu.exe", str(out)],
                       check=True, capture_output=True)
        self.assertEqual(out.read_bytes(), (BUILD / "orvane-menu.exe").read_bytes())
        info = subprocess.run(["xorriso", "-indev", str(image), "-pvd_info"], capture_output=True, text=True).stdout
        self.assertIn("Volume Id    : Orvane Skelmar", info)

    def test_no_image_of_a_disc_that_is_not_ready(self):
        (self.disc / "demki" / "index.chm").unlink()
        image = self.tmp / "disc.iso"
        result = subprocess.run(["sh", str(IMAGER), str(self.disc), str(image)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not ready; no image was made", result.stderr)
        self.assertFalse(image.exists())


if __name__ == "__main__":
    unittest.main()
