"""The disc checker and the disc image, on the Windows build's demo disc and on damaged copies.

    test_disc_kit.py WIN32-BUILD-FOLDER
"""
import hashlib
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else ROOT / "build-win32"
CHECKER = ROOT / "tools" / "check_disc.py"
IMAGER = ROOT / "tools" / "make_disc_image.sh"
sys.path.insert(0, str(ROOT / "tools"))
from disc_image import volume_fields  # noqa: E402

# The build's start-page address, which its demo disc's shortcut holds, and another of its length.
BUILT = next(line.split("=", 1)[1] for line in (BUILD / "CMakeCache.txt").read_text().splitlines()
             if line.startswith("ORVANE_START_PAGE:"))
OTHER = "http://" + "q" * (len(BUILT) - len("http:///")) + "/"
AUTORUN = "[autorun]\r\nopen=orvane-menu.exe\r\nicon=orvane-menu.exe,0\r\nlabel=Orvane Skelmar\r\n"
# An earlier image as the image maker knows one: a volume descriptor at sector 16.
EARLIER = bytes(16 * 2048) + b"\x01CD001\x01 the earlier image"
NEEDED = ("orvane-menu.exe", "autorun.inf", "setup.exe", "Art Book.pdf", "catalog cd/Kestlow.exe",
          "demki/index.chm", "ironmoss.url")


def check(disc, *extra):
    result = subprocess.run([sys.executable, str(CHECKER), str(disc), *map(str, extra)], capture_output=True, text=True)
    return result.returncode, result.stdout


def make_image(disc, image, *extra, env=None):
    return subprocess.run(["sh", str(IMAGER), *map(str, extra), str(disc), str(image)],
                          capture_output=True, text=True, env=env)


def xorriso(*args):
    return subprocess.run(["xorriso", *args], capture_output=True, text=True).stdout


def image_files(image, tree):
    """The regular files and the links of one tree: "nojoliet" is Rock Ridge, "norock" Joliet."""
    found = {}
    for kind in ("f", "l"):
        out = xorriso("-read_fs", tree, "-indev", str(image), "-sh_style_result", "on", "-find", "/", "-type", kind)
        found[kind] = {line[1:] for line in out.split("\n") if line.startswith("/")}
    return found["f"], found["l"]


class DiscKit(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-disc-"))
        self.disc = self.tmp / "disc"
        shutil.copytree(BUILD / "disc", self.disc)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def findings(self, *extra):
        code, out = check(self.disc, "--json", *extra)
        found = json.loads(out)
        self.assertEqual(code, 0 if found["ok"] else 1)
        return found, {c["check"]: c for c in found["checks"]}

    def assertImageHolds(self, image, names):
        for tree, what in (("nojoliet", "Rock Ridge"), ("norock", "Joliet")):
            files, links = image_files(image, tree)
            self.assertEqual(links, set(), what)
            for name in names:
                self.assertIn(name, files, what)
                out = self.tmp / "extracted"
                subprocess.run(["xorriso", "-read_fs", tree, "-indev", str(image), "-osirrox", "on",
                                "-extract", "/" + name, str(out)], check=True, capture_output=True)
                self.assertEqual(out.read_bytes(), (self.disc / name).read_bytes(), f"{what}: {name}")
                out.unlink()

    def test_the_demo_disc_is_ready_and_said_to_be_unbranded(self):
        code, out = check(self.disc, "--install", self.disc / "game")
        self.assertEqual(code, 0, out)
        # The build's own art and address, unsigned: a disc that works, but not yet the publisher's.
        warnings = [
            "warning: the menu program is not signed, so Windows names no publisher when it starts "
            "(tools/brand_program.py --sign-cert CERT.pem --sign-key KEY.pem signs it)",
            "warning: the menu program shows the built-in art, not the publisher's: write your four looks into it "
            "with tools/brand_program.py --art DIR",
        ]
        if BUILT == "http://www.example.com/":
            warnings.insert(1, "warning: the menu program carries the build's placeholder address "
                               "http://www.example.com/, not the publisher's: write yours with tools/brand_program.py "
                               "--address URL (the Internet shortcut with --shortcut)")
        lines = out.splitlines()
        self.assertEqual([l for l in lines if l.startswith("warning:")], warnings)
        self.assertEqual(lines[-1], f"The disc is ready, with {len(warnings)} warnings above.")
        self.assertFalse([l for l in lines if l.startswith("FAIL")])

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

    def test_a_name_in_another_case_is_a_warning_unless_the_disc_is_read_case_sensitive(self):
        cases = [  # name, what is changed, the warning
            ("the art book", lambda: (self.disc / "Art Book.pdf").rename(self.disc / "ART BOOK.PDF"),
             "Art Book.pdf is there only as ART BOOK.PDF"),
            ("the installer", lambda: (self.disc / "setup.exe").rename(self.disc / "Setup.exe"),
             "setup.exe is there only as Setup.exe"),
            ("autorun.inf's program in upper case", lambda: (self.disc / "autorun.inf").write_text(
                "[autorun]\r\nOPEN=ORVANE-MENU.EXE\r\nICON=ORVANE-MENU.EXE,0\r\nlabel=Orvane Skelmar\r\n"),
             "ORVANE-MENU.EXE is there only as orvane-menu.exe"),
        ]
        image = self.tmp / "disc.iso"
        for name, change, says in cases:
            with self.subTest(name):
                shutil.rmtree(self.disc)
                shutil.copytree(BUILD / "disc", self.disc)
                change()
                code, out = check(self.disc)
                self.assertEqual(code, 0, out)
                self.assertIn(f"warning: {says}: Windows finds it on the disc whatever its case, a disc read through "
                              f"its Rock Ridge names (Linux) does not (--case-sensitive makes this an error)", out)
                self.assertRegex(out, r"The disc is ready, with \d warnings? above\.\n$")
                code, out = check(self.disc, "--case-sensitive")
                self.assertEqual(code, 1, out)
                self.assertIn("The disc is not ready", out)
                result = make_image(self.disc, image, "--case-sensitive")
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertFalse(image.exists())
                result = make_image(self.disc, image)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                image.unlink()

    def test_the_same_disc_makes_the_same_image_dated_by_its_newest_file(self):
        # Every file a day older than the art book, which is the newest: 2001-02-03 04:05:06 UTC.
        newest = 981173106
        for path in self.disc.rglob("*"):
            os.utime(path, (newest - 86400, newest - 86400), follow_symlinks=False)
        os.utime(self.disc / "Art Book.pdf", (newest, newest))
        copy = self.tmp / "copy"
        shutil.copytree(self.disc, copy)  # the same files with the same dates, elsewhere
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        cases = [  # name, disc, image, SOURCE_DATE_EPOCH, the volume's dates, said
            ("the disc", self.disc, self.tmp / "one.iso", None, "2001020304050600",
             "dated 2001-02-03 04:05:06 UTC (the disc's newest file, Art Book.pdf)"),
            ("its copy", copy, self.tmp / "two.iso", None, "2001020304050600",
             "dated 2001-02-03 04:05:06 UTC (the disc's newest file, Art Book.pdf)"),
            ("a date given", self.disc, self.tmp / "three.iso", "1234567890", "2009021323313000",
             "dated 2009-02-13 23:31:30 UTC (SOURCE_DATE_EPOCH)"),
            ("a date with leading zeros", self.disc, self.tmp / "zeros.iso", "0001234567890", "2009021323313000",
             "dated 2009-02-13 23:31:30 UTC (SOURCE_DATE_EPOCH)"),
        ]
        for name, disc, image, epoch, dates, says in cases:
            with self.subTest(name):
                result = make_image(disc, image, env=dict(env, **({"SOURCE_DATE_EPOCH": epoch} if epoch else {})))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(says, result.stdout)
                with open(image, "rb") as f:
                    f.seek(16 * 2048 + 813)  # the creation and modification dates, without their time zone byte
                    fields = f.read(34)
                self.assertEqual((fields[:16], fields[17:33]), (dates.encode(), dates.encode()))
        self.assertEqual((self.tmp / "one.iso").read_bytes(), (self.tmp / "two.iso").read_bytes())
        # A plain ASCII decimal, or one sentence before anything is checked or written.
        not_digits = 'SOURCE_DATE_EPOCH is "{}", not a number of seconds since 1970 in ASCII digits alone; no image was made'
        refusals = [  # SOURCE_DATE_EPOCH, what is said
            ("yesterday", not_digits.format("yesterday")),
            ("", not_digits.format("")),
            ("\u00b2", not_digits.format("\\xb2")),
            (" 1700000000 ", not_digits.format(" 1700000000 ")),
            ("1700000000\n", not_digits.format("1700000000\\n")),
            ("-1", not_digits.format("-1")),
            ("\u0661\u0667\u0660\u0660", not_digits.format("\\u0661\\u0667\\u0660\\u0660")),
            ("32503680000", "SOURCE_DATE_EPOCH is 32503680000, after the year 2999, which the image's dates do not hold; "
                            "no image was made"),
            ("9" * 5000, "SOURCE_DATE_EPOCH is a number of 5000 digits, after the year 2999, which the image's dates do "
                         "not hold; no image was made"),
        ]
        for epoch, says in refusals:
            with self.subTest(epoch=epoch[:20]):
                result = make_image(self.disc, self.tmp / "four.iso", env=dict(env, SOURCE_DATE_EPOCH=epoch))
                self.assertEqual((result.returncode, result.stderr, result.stdout), (1, f"make_disc_image: {says}\n", ""))
                self.assertFalse((self.tmp / "four.iso").exists())

    def test_with_source_date_epoch_a_copied_or_touched_disc_gives_the_same_image(self):
        epoch = 1700000000  # 2023-11-14 22:13:20 UTC
        old = epoch - 10 * 86400
        for path in [self.disc, *self.disc.rglob("*")]:
            os.utime(path, (old, old), follow_symlinks=False)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        copy = self.tmp / "fresh"
        shutil.copytree(self.disc, copy)
        for path in [copy, *copy.rglob("*")]:
            os.utime(path)  # as a fresh checkout is: every file and folder dated now
        touched = self.tmp / "touched"
        shutil.copytree(self.disc, touched)
        for path in [touched, *touched.rglob("*")]:
            os.utime(path, (epoch + 1, epoch + 1))
        images = {}
        for name, disc in (("the disc", self.disc), ("a fresh copy", copy), ("a touched copy", touched)):
            images[name] = self.tmp / f"{name}.iso"
            result = make_image(disc, images[name], env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(images["a fresh copy"].read_bytes(), images["a touched copy"].read_bytes())
        # The dates the image holds: older ones kept, later ones clamped to SOURCE_DATE_EPOCH.
        for name, when in (("the disc", "Nov  4  2023"), ("a touched copy", "Nov 14  2023")):
            listing = xorriso("-indev", str(images[name]), "-lsdl", "/setup.exe", "/demki")
            dated = [line for line in listing.splitlines() if line.startswith(("-", "d"))]
            self.assertEqual(len(dated), 2, listing)
            for line in dated:
                self.assertIn(f" {when} ", line, name)

    def test_a_name_that_reads_as_a_pattern_is_dated_as_itself(self):
        # "[a]b.txt" is later than SOURCE_DATE_EPOCH and "ab.txt", which [a]b.txt matches as a
        # pattern, is earlier: only the first is clamped.
        epoch = 1700000000  # 2023-11-14 22:13:20 UTC
        old = epoch - 10 * 86400
        for path in [self.disc, *self.disc.rglob("*")]:
            os.utime(path, (old, old), follow_symlinks=False)
        (self.disc / "[a]b.txt").write_text("later\n")
        (self.disc / "ab.txt").write_text("earlier\n")
        os.utime(self.disc / "ab.txt", (old, old))
        os.utime(self.disc, (old, old))
        image = self.tmp / "pattern.iso"
        result = make_image(self.disc, image, env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
        self.assertEqual(result.returncode, 0, result.stderr)
        listing = xorriso("-indev", str(image), "-iso_rr_pattern", "off", "-lsl", "/[a]b.txt", "/ab.txt")
        dated = {line.split()[-1].strip("'/"): line for line in listing.splitlines() if line.startswith("-")}
        self.assertIn(" Nov 14  2023 ", dated.get("[a]b.txt", ""), listing)
        self.assertIn(" Nov  4  2023 ", dated.get("ab.txt", ""), listing)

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

    def test_a_linked_program_is_imaged_as_a_file_and_a_link_to_nothing_is_refused(self):
        (self.disc / "orvane-menu.exe").unlink()
        (self.disc / "orvane-menu.exe").symlink_to(BUILD / "orvane-menu.exe")
        code, out = check(self.disc)
        self.assertEqual(code, 0, out)
        self.assertIn(f"through the link orvane-menu.exe -> {BUILD / 'orvane-menu.exe'}: the image holds the file itself", out)
        image = self.tmp / "disc.iso"
        result = make_image(self.disc, image)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertImageHolds(image, NEEDED)

        (self.disc / "demki" / "old.chm").symlink_to(self.tmp / "gone.chm")
        found, checks = self.findings()
        self.assertFalse(found["ok"])
        self.assertEqual(checks["every symbolic link leads to a file"]["detail"], "links to nothing: demki/old.chm")

    def test_links_are_checked_where_the_image_follows_them(self):
        elsewhere = self.tmp / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "notes.txt").write_text("x")
        cases = [  # name, what is added, the check, what it says
            ("a link to nothing in a linked folder", lambda: (elsewhere / "old.chm").symlink_to(self.tmp / "gone.chm"),
             "every symbolic link leads to a file", "links to nothing: extra/old.chm"),
            ("a link to a folder that holds it", lambda: (self.disc / "demki" / "up").symlink_to(".."),
             "no symbolic link leads back to a folder that holds it",
             "the image would hold these folders without end: demki/up"),
        ]
        (self.disc / "extra").symlink_to(elsewhere)
        for name, add, what, says in cases:
            with self.subTest(name):
                (elsewhere / "old.chm").unlink(missing_ok=True)
                (self.disc / "demki" / "up").unlink(missing_ok=True)
                add()
                found, checks = self.findings()
                self.assertFalse(found["ok"])
                self.assertEqual(checks[what]["detail"], says)
                result = make_image(self.disc, self.tmp / "disc.iso")
                self.assertEqual((result.returncode, result.stderr.splitlines()[-1:]),
                                 (1, [f"make_disc_image: {self.disc} is not ready; no image was made"]))

    def test_what_is_not_a_file_is_named_and_never_read(self):
        cases = [  # name, the file taken away, what is made in its place, a folder or a pipe, what the report says
            ("the installer a folder", "setup.exe", "setup.exe", os.mkdir,
             "setup.exe                                NOT A FILE: setup.exe is a folder"),
            ("the shortcut a pipe", "ironmoss.url", "ironmoss.url", os.mkfifo,
             "ironmoss.url                             NOT A FILE: ironmoss.url is a named pipe"),
            ("the program a pipe", "orvane-menu.exe", "orvane-menu.exe", os.mkfifo,
             "orvane-menu.exe                          NOT A FILE: orvane-menu.exe is a named pipe"),
            ("the art book a folder in another case", "Art Book.pdf", "ART BOOK.PDF", os.mkdir,
             "Art Book.pdf                             NOT A FILE: ART BOOK.PDF is a folder"),
            ("autorun.inf a pipe", "autorun.inf", "autorun.inf", os.mkfifo,
             "FAIL autorun.inf: autorun.inf cannot be read: autorun.inf is a named pipe, not a file"),
            ("autorun.inf a folder", "autorun.inf", "autorun.inf", os.mkdir,
             "FAIL autorun.inf: autorun.inf cannot be read: autorun.inf is a folder, not a file"),
        ]
        for name, removed, made, make, says in cases:
            with self.subTest(name):
                shutil.rmtree(self.disc)
                shutil.copytree(BUILD / "disc", self.disc)
                (self.disc / removed).unlink()
                make(self.disc / made)
                # A pipe read would wait for a writer for ever.
                result = subprocess.run([sys.executable, str(CHECKER), str(self.disc)], capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(says, result.stdout)

    def test_a_folder_that_cannot_be_read_or_a_stop_is_one_line(self):
        # The checker with its first look into a folder failing, or stopped there.
        hooked = """
import errno, os, runpy, signal, sys
real, action = os.scandir, sys.argv[1]
# The checker as a terminal starts it, Ctrl-C a KeyboardInterrupt: a run started in the background
# (nohup, &) hands on SIGINT ignored, and Python then leaves it so.
signal.signal(signal.SIGINT, signal.default_int_handler)
def hooked(path):
    os.scandir = real
    if action == "unreadable":
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), str(path))
    os.kill(os.getpid(), signal.SIGINT)
    return real(path)
os.scandir = hooked
sys.argv = sys.argv[2:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""
        image = self.tmp / "disc.iso"
        cases = [  # name, the tool and its arguments, exit status, what is said
            ("unreadable", [CHECKER, self.disc], 2, f"check_disc: {self.disc} cannot be read: Permission denied"),
            ("stopped", [CHECKER, self.disc], 130, "check_disc: stopped"),
            ("unreadable", [ROOT / "tools" / "disc_image.py", self.disc, image], 1,
             f"make_disc_image: {self.disc}: Permission denied; {image} was not changed"),
        ]
        for name, command, code, says in cases:
            with self.subTest(name, tool=command[0].name):
                result = subprocess.run([sys.executable, "-c", hooked, name, *map(str, command)],
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stderr), (code, says + "\n"))
                self.assertFalse(image.exists())

    def test_the_address_is_the_one_the_program_carries_or_given(self):
        # A program built with another address: the same bytes but for its STARTPAGE resource.
        program = (self.disc / "orvane-menu.exe").read_bytes()
        self.assertEqual(program.count(BUILT.encode() + b"\0"), 1)
        (self.disc / "orvane-menu.exe").write_bytes(program.replace(BUILT.encode() + b"\0", OTHER.encode() + b"\0"))
        agree = "the menu program's start page is the address"
        cases = [  # shortcut's address, --address, ready, what the shortcut check says, the program's check
            (OTHER, None, True, f"(the start-page address carried by orvane-menu.exe is {OTHER})", None),
            (BUILT, None, False, f"(the start-page address carried by orvane-menu.exe is {OTHER})", None),
            # The shortcut agrees with --address, the program does not: the tick box would write another.
            (BUILT, BUILT, False, f"(the start-page address given with --address is {BUILT})",
             f"orvane-menu.exe writes {OTHER}, not {BUILT}"),
            (OTHER, OTHER, True, f"(the start-page address given with --address is {OTHER})",
             f"orvane-menu.exe writes {OTHER}"),
        ]
        for url, address, ready, says, program_says in cases:
            with self.subTest(url=url, address=address):
                (self.disc / "ironmoss.url").write_text(f"[InternetShortcut]\r\nURL={url}\r\n")
                found, checks = self.findings(*(["--address", address] if address else []))
                self.assertEqual(found["ok"], ready)
                self.assertIn(says, checks["the Internet shortcut points to the start-page address"]["detail"])
                self.assertEqual(checks[agree]["detail"] if agree in checks else None, program_says)
        # The image maker takes the checker's options.
        result = make_image(self.disc, self.tmp / "disc.iso", "--address", OTHER,
                            "--install", self.disc / "game")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_bad_address_given_is_refused_with_the_rule(self):
        for tool, says in ((CHECKER, "check_disc: --address http://a..b/ cannot be the start page: its host a..b has an "
                                     "empty label (a dot at its start or end, or two dots together).\n"),
                           (IMAGER, "make_disc_image: --address http://a..b/ cannot be the start page: its host a..b "
                                    "has an empty label (a dot at its start or end, or two dots together); no image was "
                                    "made\n")):
            with self.subTest(tool=tool.name):
                command = ["sh", str(tool)] if tool == IMAGER else [sys.executable, str(tool)]
                result = subprocess.run(command + ["--address", "http://a..b/", str(self.disc)]
                                        + ([str(self.tmp / "disc.iso")] if tool == IMAGER else []),
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stderr, result.stdout), (2 if tool == CHECKER else 1, says, ""))
                self.assertFalse((self.tmp / "disc.iso").exists())

    def test_a_reader_that_stops_reading_is_no_traceback(self):
        for extra in ((), ("--json",)):
            with self.subTest(extra=extra):
                read, write = os.pipe()
                os.close(read)  # as head does once it has its lines
                try:
                    result = subprocess.run([sys.executable, str(CHECKER), str(self.disc), *extra], stdout=write,
                                            stderr=subprocess.PIPE, text=True)
                finally:
                    os.close(write)
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_a_cut_program_is_named_with_its_length(self):
        whole = (self.disc / "orvane-menu.exe").read_bytes()
        # The optional header's SizeOfHeaders, where the first section starts.
        headers = struct.unpack_from("<I", whole, struct.unpack_from("<I", whole, 0x3C)[0] + 24 + 60)[0]
        self.assertGreater(headers, 300)
        for length, runs_to in ((300, f"its headers run to byte {headers}"), (len(whole) // 2, f"its sections run to byte {len(whole)}"),
                                (len(whole) - 1, f"its sections run to byte {len(whole)}")):
            with self.subTest(length=length):
                (self.disc / "orvane-menu.exe").write_bytes(whole[:length])
                found, checks = self.findings()
                self.assertEqual(checks["the menu program is a 32-bit Windows program"]["detail"],
                                 f"orvane-menu.exe is cut short: {runs_to}, and it ends at byte {length}")

    def test_the_program_is_32_bit_only_when_both_its_machine_and_its_header_say_so(self):
        whole = bytearray((self.disc / "orvane-menu.exe").read_bytes())
        pe = int.from_bytes(whole[0x3C:0x40], "little")
        self.assertEqual((whole[pe + 4:pe + 6], whole[pe + 24:pe + 26]), (b"\x4c\x01", b"\x0b\x01"))
        what = "the menu program is a 32-bit Windows program"
        for name, at, value, detail in (("an x64 machine", pe + 4, b"\x64\x86", "machine 0x8664, optional header 0x10b"),
                                        ("an ARM machine", pe + 4, b"\xc4\x01", "machine 0x1c4, optional header 0x10b")):
            with self.subTest(name):
                changed = bytearray(whole)
                changed[at:at + 2] = value
                (self.disc / "orvane-menu.exe").write_bytes(changed)
                found, checks = self.findings()
                self.assertEqual((found["ok"], checks[what]["ok"], checks[what]["detail"]), (False, False, detail))

    def test_the_files_it_reads_are_read_with_a_bound(self):
        # Sparse files, far larger than any autorun.inf, shortcut or menu program: refused unread.
        cases = [("autorun.inf", "autorun.inf", "FAIL autorun.inf: autorun.inf cannot be read: autorun.inf is over 64 KiB, "
                  "far more than it can be"),
                 ("ironmoss.url", "ironmoss.url", "FAIL the Internet shortcut is well formed: ironmoss.url cannot be read: "
                  "ironmoss.url is over 64 KiB, far more than it can be"),
                 ("orvane-menu.exe", "orvane-menu.exe", "FAIL the menu program is a 32-bit Windows program: orvane-menu.exe "
                  "is over 64 MiB, far more than it can be")]
        for name, path, says in cases:
            with self.subTest(name):
                shutil.rmtree(self.disc)
                shutil.copytree(BUILD / "disc", self.disc)
                with open(self.disc / path, "r+b") as f:
                    f.truncate(1 << 31)
                code, out = check(self.disc)
                self.assertEqual(code, 1)
                self.assertIn(says, out.splitlines())

    def test_autorun_inf_and_the_shortcut_are_read_as_windows_reads_them(self):
        url = f"[InternetShortcut]\r\nURL={BUILT}\r\n"
        cases = [  # name, autorun.inf's bytes, the shortcut's bytes, ready
            ("names in another case", b"[AutoRun]\r\nOPEN=orvane-menu.exe\r\nIcon=orvane-menu.exe,0\r\n", url.encode(), True),
            ("the first open= wins", (AUTORUN + "open=setup.exe\r\n").encode(), url.encode(), True),
            ("the first open= wins, wrong", b"[autorun]\r\nopen=setup.exe\r\nopen=orvane-menu.exe\r\nicon=orvane-menu.exe\r\n", url.encode(), False),
            ("UTF-16 with a byte-order mark", AUTORUN.encode("utf-16"), url.encode("utf-16"), True),
            ("a colon is no key", (AUTORUN + "open: setup.exe\r\n").encode(), url.encode(), True),
            ("an indented key counts", b"[autorun]\r\n  open=orvane-menu.exe\r\n\ticon=orvane-menu.exe,0\r\n", url.encode(), True),
            ("open= in another section", b"[other]\r\nopen=orvane-menu.exe\r\n[autorun]\r\nicon=orvane-menu.exe,0\r\n", url.encode(), False),
            ("the shortcut in lower case", AUTORUN.encode(), f"[internetshortcut]\r\nurl={BUILT}\r\n".encode(), True),
            ("an icon above the disc's root", AUTORUN.replace("icon=orvane-menu.exe", "icon=..\\disc\\orvane-menu.exe").encode(),
             url.encode(), False),
            # Windows drops a value's enclosing quotes, and only those.
            ("quoted values", b'[autorun]\r\nopen="orvane-menu.exe"\r\nicon="orvane-menu.exe,0"\r\n', f'[InternetShortcut]\r\nURL="{BUILT}"\r\n'.encode(), True),
            ("a quote at one end only", b'[autorun]\r\nopen="orvane-menu.exe\r\nicon=orvane-menu.exe,0\r\n', url.encode(), False),
            ("single quotes", b"[autorun]\r\nopen='orvane-menu.exe'\r\nicon='orvane-menu.exe,0'\r\n", url.encode(), True),
            # Windows reads the first section of a name only, and a [ without ] starts none.
            ("open= in a second [autorun]", b"[autorun]\r\nicon=orvane-menu.exe,0\r\n[AutoRun]\r\nopen=orvane-menu.exe\r\n",
             url.encode(), False),
            ("URL= in a second [InternetShortcut]", AUTORUN.encode(),
             f"[InternetShortcut]\r\n[InternetShortcut]\r\nURL={BUILT}\r\n".encode(), False),
            ("a section without its ]", b"[autorun\r\nopen=orvane-menu.exe\r\nicon=orvane-menu.exe,0\r\n", url.encode(), False),
            # Only CR and LF end a line; ^Z, the DOS end-of-file mark, is a blank.
            ("open= after a form feed", b"[autorun]\r\nicon=orvane-menu.exe,0\x0copen=orvane-menu.exe\r\n", url.encode(), False),
            ("open= after a line separator", "[autorun]\r\nicon=orvane-menu.exe,0\u2028open=orvane-menu.exe\r\n".encode(),
             url.encode(), False),
            ("lines ended by CR alone", AUTORUN.replace("\r\n", "\r").encode(), url.replace("\r\n", "\r").encode(), True),
            ("a DOS end-of-file mark", b"[autorun]\r\nicon=orvane-menu.exe,0\r\nopen=orvane-menu.exe\x1a", url.encode(), True),
            # 64-bit Windows reads its own section, where there is one, instead of [autorun].
            ("[autorun.amd64] names another program", ("[autorun.amd64]\r\nopen=setup.exe\r\n" + AUTORUN).encode(),
             url.encode(), False),
            ("[AutoRun.Amd64] names the menu", ("[AutoRun.Amd64]\r\nOpen=orvane-menu.exe\r\n" + AUTORUN).encode(),
             url.encode(), True),
            ("[autorun.amd64] names none", (AUTORUN + "[autorun.amd64]\r\nicon=orvane-menu.exe,0\r\n").encode(),
             url.encode(), False),
            ("[autorun.ia64] names another program", (AUTORUN + "[autorun.ia64]\r\nopen=setup.exe\r\n").encode(),
             url.encode(), False),
            ("a section of no Windows", (AUTORUN + "[autorun.mips]\r\nopen=setup.exe\r\n").encode(), url.encode(), True),
        ]
        for name, autorun, shortcut, ready in cases:
            with self.subTest(name):
                (self.disc / "autorun.inf").write_bytes(autorun)
                (self.disc / "ironmoss.url").write_bytes(shortcut)
                found, checks = self.findings()
                self.assertEqual(found["ok"], ready, checks)
        (self.disc / "autorun.inf").write_bytes(("[autorun.amd64]\r\nopen=setup.exe\r\n" + AUTORUN).encode())
        code, out = check(self.disc)
        self.assertEqual(code, 1)
        self.assertIn("FAIL autorun.inf's [autorun.amd64] section names the menu program: open=setup.exe: 64-bit Windows "
                      "(x64) reads this section instead of [autorun], so it would not start the menu", out.splitlines())
        # A control character or a zero byte in a value is shown escaped, never raw.
        (self.disc / "autorun.inf").write_bytes(b"[autorun]\r\nopen=orvane\x00\x1b[2J-menu.exe\r\nlabel=Orvane Skelmar\r\n")
        code, out = check(self.disc)
        self.assertEqual(code, 1)
        self.assertIn("FAIL autorun.inf names the menu program: open=orvane\\x00\\x1b[2J-menu.exe", out.splitlines())
        self.assertFalse(set(out) & {"\0", "\x1b"})

    def test_the_label_is_the_autorun_sections_and_is_never_cut(self):
        cases = [  # name, autorun.inf, file name, the label, or what the checker says
            ("upper-case file name", AUTORUN, "AUTORUN.INF", "Orvane Skelmar"),
            ("no label, one given", AUTORUN.replace("label=Orvane Skelmar\r\n", ""), "autorun.inf", "Orvane Gold",
             "--label", "Orvane Gold"),
            ("the same label given", AUTORUN, "autorun.inf", "Orvane Skelmar", "--label", "Orvane Skelmar"),
            ("a label in another section", AUTORUN.replace("label=Orvane Skelmar\r\n", "") + "[other]\r\nlabel=Elsewhere\r\n",
             "autorun.inf", "make_disc_image: autorun.inf gives no label= in its [autorun] section, and the image needs a "
                            "volume label: add label=NAME there (Windows shows it for the disc) or give --label NAME; no image was made"),
            ("another label given", AUTORUN, "autorun.inf",
             'make_disc_image: autorun.inf\'s label= is "Orvane Skelmar" and --label is "Orvane Gold": a disc has one name, '
             'give one of them; no image was made', "--label", "Orvane Gold"),
            ("a label given too long", AUTORUN.replace("label=Orvane Skelmar\r\n", ""), "autorun.inf",
             "make_disc_image: --label Orvane Skelmar Collection: it is 25 characters and Windows shows at most 16",
             "--label", "Orvane Skelmar Collection"),
            ("UTF-8 label", AUTORUN.replace("Orvane Skelmar", "Orvane Škelmař Ö"), "autorun.inf", "Orvane Škelmař Ö"),
            ("too long for Joliet", AUTORUN.replace("Orvane Skelmar", "Orvane Skelmar Collection"), "autorun.inf",
             'it is 25 characters and Windows shows at most 16 (the Joliet label would read "Orvane Skelmar C")'),
            ("too long for ISO 9660", AUTORUN.replace("Orvane Skelmar", "€€€€€€€€€€€"), "autorun.inf",
             "it is 33 bytes in UTF-8 and the ISO 9660 label holds 32"),
            ("a control character", AUTORUN.replace("Orvane Skelmar", "Orvane\0Skelmar"), "autorun.inf",
             "it holds the control character U+0000, which no volume name may hold"),
            ("a tab", AUTORUN.replace("Orvane Skelmar", "Orvane\tSkelmar"), "autorun.inf",
             "it holds the control character U+0009, which no volume name may hold"),
            ("a character beyond UCS-2", AUTORUN.replace("Orvane Skelmar", "Orvane \U0001F600"), "autorun.inf",
             "it holds \U0001F600, which the Joliet label (UCS-2), the one Windows shows, cannot hold"),
            # A volume name is padded with blanks: one at its end would be lost.
            ("a blank at its end, in quotes", AUTORUN.replace("Orvane Skelmar", '"Orvane "'), "autorun.inf",
             "FAIL the volume label fits the disc's volume names: label=Orvane : it ends with a blank, which the disc's "
             "volume names cannot hold (they are padded with blanks), so the disc would be named without it"),
            ("blanks alone given", AUTORUN.replace("label=Orvane Skelmar\r\n", ""), "autorun.inf",
             "make_disc_image: --label   : it ends with a blank, which the disc's volume names cannot hold (they are "
             "padded with blanks), so the disc would be named without it; no image was made", "--label", "  "),
            ("a blank at its start", AUTORUN.replace("Orvane Skelmar", '" Orvane"'), "autorun.inf", " Orvane"),
        ]
        for name, autorun, file_name, label, *options in cases:
            with self.subTest(name):
                (self.disc / "autorun.inf").unlink(missing_ok=True)
                (self.disc / "AUTORUN.INF").unlink(missing_ok=True)
                (self.disc / file_name).write_bytes(autorun.encode())
                image = self.tmp / "disc.iso"
                image.unlink(missing_ok=True)
                result = make_image(self.disc, image, *options)
                if label.startswith(("it is ", "it holds ", "make_disc_image: ", "FAIL ")):
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(label, result.stdout + result.stderr)
                    self.assertFalse(image.exists())
                else:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    fields = volume_fields(image)
                    self.assertEqual((fields["iso"]["volume"], fields["joliet"]["volume"]), (label, label))
                    self.assertIn(f'label "{label}"', result.stdout)

    def test_the_image_keeps_every_name_and_the_program_and_says_what_it_made(self):
        image = self.tmp / "disc.iso"
        result = make_image(self.disc, image)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertImageHolds(image, NEEDED)
        self.assertEqual((self.disc / "orvane-menu.exe").read_bytes(), (BUILD / "orvane-menu.exe").read_bytes())
        self.assertIn("Volume Id    : Orvane Skelmar", xorriso("-indev", str(image), "-pvd_info"))
        self.assertEqual(volume_fields(image), {
            "iso": {"volume": "Orvane Skelmar", "publisher": "QUORVEL GAMES", "application": "ORVANE SKELMAR"},
            "joliet": {"volume": "Orvane Skelmar", "publisher": "Quorvel Games", "application": "Orvane Skelmar"}})
        # What a publisher needs, and none of xorriso's own notes on a good run (the label's, its progress).
        self.assertEqual(result.stderr, "")
        self.assertNotIn("xorriso", result.stdout)
        size = image.stat().st_size
        free = (360000 * 2048 - size) / 2**20
        sha256 = hashlib.sha256(image.read_bytes()).hexdigest()
        self.assertEqual(result.stdout.splitlines()[-3:], [
            f'made {image}: {size / 2**20:.1f} MiB ({size:,} bytes), 8 files, label "Orvane Skelmar"; {free:.1f} MiB '
            f'free on a 700 MB CD; dated ' + result.stdout.split("; dated ", 1)[1].splitlines()[0],
            f"SHA256 {sha256} in {image}.sha256",
            "the disc's name, as Windows and Linux show it: Orvane Skelmar"])
        self.assertEqual((self.tmp / "disc.iso.sha256").read_text(),
                         f"{hashlib.sha256(image.read_bytes()).hexdigest()}  disc.iso\n")

        result = make_image(self.disc, image, "--publisher", "Ironmoss Ltd", "--application", "Orvane Gold", "--checksum", "md5")
        self.assertEqual(result.returncode, 0, result.stderr)
        fields = volume_fields(image)["joliet"]
        self.assertEqual((fields["publisher"], fields["application"]), ("Ironmoss Ltd", "Orvane Gold"))
        self.assertEqual((self.tmp / "disc.iso.md5").read_text(), f"{hashlib.md5(image.read_bytes()).hexdigest()}  disc.iso\n")
        self.assertFalse((self.tmp / "disc.iso.sha256").exists(), "no checksum of the earlier image stays beside it")

    def test_unusual_names_that_windows_holds_apart_are_imaged(self):
        # U+0085, U+2028 and U+2029 are in names Windows's names hold; the image maker's check
        # of the image reads xorriso's list of names one a line. Windows compares names letter
        # for letter: ß is no SS, the ligature ﬀ no FF.
        names = ["next\u0085line.txt", "demki/line\u2028sep.txt", "para\u2029sep.txt", "stra\u00dfe.txt", "STRASSE.TXT",
                 "\ufb00.txt", "FF.txt"]
        for name in names:
            (self.disc / name).write_text(name)
        code, out = check(self.disc)
        self.assertEqual(code, 0, out)
        image = self.tmp / "disc.iso"
        result = make_image(self.disc, image)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertImageHolds(image, NEEDED + tuple(names))

    def test_what_does_not_belong_on_a_disc_is_left_out_and_listed(self):
        for name in ("Thumbs.db", "demki/.DS_Store", "DESKTOP.INI", "Art Book.pdf~", ".git/HEAD", "game/CVS/Entries"):
            (self.disc / name).parent.mkdir(parents=True, exist_ok=True)
            (self.disc / name).write_text("x")
        (self.disc / "readme.txt").write_text("stays")
        image = self.tmp / "disc.iso"
        result = make_image(self.disc, image)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("left out (not for a disc): .git/, Art Book.pdf~, DESKTOP.INI, Thumbs.db, demki/.DS_Store, game/CVS/",
                      result.stdout)
        files, _ = image_files(image, "nojoliet")
        self.assertEqual(files, set(NEEDED) | {"game/orvane.exe", "readme.txt"})

    def test_what_an_image_cannot_hold_is_refused_by_the_checker_and_the_image_maker_alike(self):
        out = self.tmp / "out"
        out.mkdir()
        only_files, names = "the disc holds only files and folders", "every name is one that Windows's names hold"
        cases = [  # name, what is added to the disc, the check, what is said
            ("a named pipe", lambda: os.mkfifo(self.disc / "demki" / "pipe"), only_files,
             "demki/pipe is a named pipe, not a file; a disc holds only files and folders"),
            ("a link to a device", lambda: (self.disc / "null").symlink_to("/dev/null"), only_files,
             "null is a device, not a file; a disc holds only files and folders"),
            ("a name in an older code page", lambda: latin1.write_text("x"), names,
             "the name demki/Cr\\xe9dits.txt is not UTF-8 text (an older code page's?), so the image cannot name it; rename it"),
            # Names the Joliet tree would change, which Windows would then not find.
            ("a question mark", lambda: (self.disc / "demki" / "what?.txt").write_text("x"), names,
             "the name demki/what?.txt holds ?, which Windows's names (the image's Joliet tree) cannot hold; rename it"),
            ("a colon in a folder's name", lambda: (self.disc / "a:b").mkdir(), names,
             "the name a:b holds :, which Windows's names (the image's Joliet tree) cannot hold; rename it"),
            ("a character beyond UCS-2", lambda: (self.disc / "demki" / "e\U0001F600.txt").write_text("x"), names,
             "the name demki/e\U0001F600.txt holds \U0001F600, which Windows's names (the image's Joliet tree) cannot hold; rename it"),
            ("two names in one but for case", lambda: (self.disc / "demki" / "INDEX.CHM").write_text("x"),
             "no two names differ only in letter case",
             "demki/index.chm and INDEX.CHM differ only in letter case, and Windows takes them for one name; rename one"),
            ("the installer beside itself in another case", lambda: (self.disc / "Setup.exe").write_text("x"),
             "no two names differ only in letter case",
             "setup.exe and Setup.exe differ only in letter case, and Windows takes them for one name; rename one"),
            ("a name too long", lambda: (self.disc / ("L" * 104)).write_text("x"), names,
             f"the name {'L' * 104} is 104 characters and Windows's names (the image's Joliet tree) hold 103; shorten it"),
        ]
        latin1 = self.disc / "demki" / os.fsdecode(b"Cr\xe9dits.txt")
        added = (self.disc / "demki" / "pipe", self.disc / "null", latin1, self.disc / "Setup.exe",
                 self.disc / "demki" / "what?.txt", self.disc / "demki" / "e\U0001F600.txt", self.disc / ("L" * 104),
                 self.disc / "demki" / "INDEX.CHM")
        for name, add, what, says in cases:
            with self.subTest(name):
                shutil.rmtree(self.disc / "a:b", ignore_errors=True)
                for extra in added:
                    extra.unlink(missing_ok=True)
                add()
                code, report = check(self.disc)
                self.assertEqual(code, 1, report)
                self.assertIn(f"FAIL {what}: {says}", report.splitlines())
                self.assertEqual(report.splitlines()[-1], "The disc is not ready: see the lines above.")
                result = make_image(self.disc, out / "disc.iso")
                self.assertEqual((result.returncode, result.stderr),
                                 (1, f"make_disc_image: {self.disc} is not ready; no image was made\n"))
                self.assertIn(f"FAIL {what}: {says}", result.stdout.splitlines())
                self.assertEqual(list(out.iterdir()), [])
        # What only the image maker knows: where the image goes.
        for extra in added:
            extra.unlink(missing_ok=True)
        (self.disc / "catalog cd" / "out").symlink_to(out)
        result = make_image(self.disc, out / "disc.iso")
        self.assertEqual((result.returncode, result.stderr), (1, "make_disc_image: catalog cd/out is the folder the image is "
                                                                 "written to (through a symbolic link); write the image "
                                                                 "elsewhere\n"))
        self.assertEqual(list(out.iterdir()), [])

    def test_an_image_path_that_cannot_be_written_is_one_sentence(self):
        image = self.tmp / "disc.iso"
        cases = [  # name, the folder made in the way, the image, exit status, what is said last
            ("the image is a folder", image, image, 1, f"make_disc_image: {image} is a folder, where the image would be "
                                                       f"written; no image was made"),
            ("its checksum is a folder", self.tmp / "disc.iso.sha256", image, 1,
             f"make_disc_image: {image}.sha256 is a folder, where the image's checksum would be written; no image was made"),
            ("a checksum of the other kind is a folder", self.tmp / "disc.iso.md5", image, 0, None),
            # Never replaced by a file: a pipe or a device where the image or its checksum goes.
            ("the image is a pipe", (os.mkfifo, image), image, 1,
             f"make_disc_image: {image} is a named pipe, where the image would be written; no image was made"),
            ("its checksum is a pipe", (os.mkfifo, self.tmp / "disc.iso.sha256"), image, 1,
             f"make_disc_image: {image}.sha256 is a named pipe, where the image's checksum would be written; no image "
             f"was made"),
            ("its checksum is a link to a device", (lambda p: p.symlink_to("/dev/null"), self.tmp / "disc.iso.sha256"),
             image, 1, f"make_disc_image: {image}.sha256 is a device, where the image's checksum would be written; no "
                       f"image was made"),
            ("a folder that takes no file", None, Path("/proc/disc.iso"), 1,
             "make_disc_image: no image can be written in /proc: No such file or directory"),
            ("a link loop", None, self.tmp / "loop.iso", 1,
             f"make_disc_image: {self.tmp / 'loop.iso'} is a symbolic link that leads round in a loop"),
        ]
        for name, folder, target, code, says in cases:
            with self.subTest(name):
                for leftover in self.tmp.glob("disc.iso*"):
                    shutil.rmtree(leftover) if leftover.is_dir() else leftover.unlink()
                made = None
                if isinstance(folder, tuple):
                    make, made = folder
                    make(made)
                elif folder:
                    folder.mkdir()
                (self.tmp / "loop.iso").unlink(missing_ok=True)
                (self.tmp / "loop.iso").symlink_to("loop.iso")
                result = make_image(self.disc, target)
                self.assertEqual(result.returncode, code, result.stderr)
                if says:
                    self.assertEqual(result.stderr.splitlines()[-1], says)
                else:
                    self.assertTrue(folder.is_dir())
                if made:
                    self.assertFalse(made.is_file(), "left as it was")
                    self.assertFalse(image.exists() and image != made)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual([p.name for p in self.tmp.iterdir() if p.name.startswith(".")], [])
                self.assertEqual(os.readlink(self.tmp / "loop.iso"), "loop.iso")

    def test_an_image_never_replaces_what_is_not_an_earlier_image(self):
        outside = self.tmp / "outside"
        outside.mkdir()
        real_setup = outside / "setup_real.exe"
        real_setup.write_bytes(b"MZ the publisher's installer")
        (self.disc / "setup.exe").unlink()
        (self.disc / "setup.exe").symlink_to(real_setup)
        painting = outside / "normal.png"
        painting.write_bytes(b"\x89PNG a painting")
        (outside / "menu.exe").symlink_to(self.disc / "orvane-menu.exe")
        (outside / "x.iso.sha256").symlink_to(self.disc / "ironmoss.url")
        earlier = outside / "earlier.iso"
        earlier.write_bytes(bytes(16 * 2048) + b"\x01CD001\x01" + bytes(2040))
        cases = [  # the image, what is said (None: it is made)
            (real_setup, f"{real_setup} is setup.exe on the disc (or what it links to), where the image would be "
                         f"written; write the image elsewhere; no image was made"),
            (outside / "menu.exe", f"{outside / 'menu.exe'} lies inside the disc folder; write the image elsewhere"),
            (self.disc / "orvane-menu.exe", f"{self.disc / 'orvane-menu.exe'} lies inside the disc folder; "
                                            f"write the image elsewhere"),
            (outside / "x.iso", f"{outside / 'x.iso.sha256'} is ironmoss.url on the disc (or what it links to), where "
                                f"the image's checksum would be written; write the image elsewhere; no image was made"),
            (painting, f"{painting} exists and is not an ISO 9660 image, and only an earlier image is replaced; write "
                       f"the image elsewhere or remove it; no image was made"),
            (earlier, None),
        ]
        before = {p: p.read_bytes() for p in (real_setup, painting, self.disc / "orvane-menu.exe", self.disc / "ironmoss.url")}
        for image, says in cases:
            with self.subTest(image=image.name):
                result = make_image(self.disc, image)
                if says is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(volume_fields(image)["joliet"]["volume"], "Orvane Skelmar")
                    continue
                self.assertEqual((result.returncode, result.stderr), (1, f"make_disc_image: {says}\n"))
                self.assertEqual(result.stdout, "", "refused before the disc is even checked")
                for path, data in before.items():
                    self.assertEqual(path.read_bytes(), data, path)
                self.assertFalse((outside / "setup_real.exe.sha256").exists())
                self.assertFalse((outside / "normal.png.sha256").exists())

    def test_an_image_too_large_for_its_medium_is_refused(self):
        with open(self.disc / "movie.bin", "wb") as f:  # sparse: no room taken, and never written
            f.truncate(690_000_000)
        image = self.tmp / "disc.iso"
        result = make_image(self.disc, image, "--media", "cd650")
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"the image would take \d+ sectors \(6\d\d\.\d MiB\) and a 650 MB CD holds "
                                        r"333000 \(650\.4 MiB\): \d+\.\d MiB too much; no image was made")
        self.assertFalse(image.exists())

    def test_a_failed_or_stopped_run_leaves_the_earlier_image(self):
        image = self.tmp / "disc.iso"
        image.write_bytes(EARLIER)
        tools = self.tmp / "fake-bin"
        tools.mkdir()
        marker = self.tmp / "writing"
        # A stand-in for xorriso that writes part of an image, then fails or waits to be stopped.
        (tools / "xorriso").write_text(f"""#!/bin/sh
for a in "$@"; do [ "$a" = -print-size ] && {{ echo 1000; exit 0; }}; done
while [ $# -gt 0 ]; do [ "$1" = -o ] && out=$2; shift; done
echo partial > "$out"
touch "{marker}"
[ "$FAKE_XORRISO" = fail ] && exit 32
exec sleep 60
""")
        (tools / "xorriso").chmod(0o755)
        env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}")
        for how in ("fail", signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            with self.subTest(how=str(how)):
                marker.unlink(missing_ok=True)
                proc = subprocess.Popen(["sh", str(IMAGER), str(self.disc), str(image)], env=dict(env, FAKE_XORRISO=str(how)),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                if how != "fail":
                    deadline = time.monotonic() + 60
                    while not marker.exists() and time.monotonic() < deadline and proc.poll() is None:
                        time.sleep(0.05)
                    self.assertTrue(marker.exists())
                    # SIGKILL takes xorriso with it, as a machine that goes down would; the other
                    # signals go to the image maker alone, which must stop xorriso itself.
                    (os.killpg if how == signal.SIGKILL else os.kill)(proc.pid, how)
                proc.communicate(timeout=60)
                self.assertNotEqual(proc.returncode, 0)
                self.assertEqual(image.read_bytes(), EARLIER)
                left = sorted(p.name for p in self.tmp.iterdir() if p.name.startswith(".disc.iso."))
                if how != signal.SIGKILL:
                    self.assertEqual(left, [], "the temporary image is removed")
                for name in left:
                    (self.tmp / name).unlink()

    def test_the_image_and_its_checksum_are_replaced_together(self):
        # The image maker with something happening right after it has put the new image in place:
        # a stop, or a second run into the same folder.
        hooked = """
import os, runpy, signal, subprocess, sys
action, rest = sys.argv[1], sys.argv[2:]
real, calls = os.replace, []
def hooked(a, b):
    real(a, b)
    calls.append(1)
    if len(calls) == 1 and action == "second run":
        second = subprocess.run([sys.executable, rest[0], "--application", "Second", *rest[1:]],
                                capture_output=True, text=True)
        sys.stderr.write("second run: " + second.stderr.splitlines()[-1] + "\\n")
    elif len(calls) == 1:
        os.kill(os.getpid(), getattr(signal, action))
os.replace = hooked
sys.argv = rest
runpy.run_path(rest[0], run_name="__main__")
"""
        image, sums = self.tmp / "disc.iso", self.tmp / "disc.iso.sha256"
        cases = [  # name, what happens, exit status, what is said last
            ("Ctrl-C", "SIGINT", 130, f"make_disc_image: stopped; {image} and its checksum were made"),
            ("killed", "SIGTERM", 143, f"make_disc_image: stopped; {image} and its checksum were made"),
            ("a second run", "second run", 0, f"second run: make_disc_image: another make_disc_image run is writing "
                                              f"an image into {self.tmp}; run one at a time there; no image was made"),
        ]
        for name, action, code, says in cases:
            with self.subTest(name):
                image.write_bytes(EARLIER)
                sums.write_text(f"{hashlib.sha256(EARLIER).hexdigest()}  disc.iso\n")
                result = subprocess.run([sys.executable, "-c", hooked, action, str(ROOT / "tools" / "disc_image.py"),
                                         str(self.disc), str(image)], capture_output=True, text=True)
                self.assertEqual(sums.read_text(), f"{hashlib.sha256(image.read_bytes()).hexdigest()}  disc.iso\n")
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(says, result.stderr.splitlines())
                self.assertNotEqual(image.read_bytes(), EARLIER)

    def test_an_image_that_does_not_hold_the_disc_is_refused(self):
        image = self.tmp / "disc.iso"
        # A stand-in for xorriso that writes the image of another disc.
        tools = self.tmp / "fake-bin"
        tools.mkdir()
        (tools / "xorriso").write_text(f"""#!{sys.executable}
import os, sys
args = sys.argv[1:]
if "-o" in args:
    args[args.index("-o") + 2] = os.environ["OTHER_DISC"]
os.execv({shutil.which("xorriso")!r}, ["xorriso", *args])
""")
        (tools / "xorriso").chmod(0o755)

        def program_changed(other):
            program = bytearray((other / "orvane-menu.exe").read_bytes())
            program[-1] ^= 1
            (other / "orvane-menu.exe").write_bytes(program)

        cases = [  # name, how the other disc differs, what is said
            ("a file more", lambda other: (other / "demki" / "extra.txt").write_text("x"),
             "the Rock Ridge tree does not hold the disc's names: instead demki/extra.txt"),
            ("other bytes written", program_changed, "orvane-menu.exe in the image's Rock Ridge tree differs from the disc's"),
        ]
        for name, change, says in cases:
            with self.subTest(name):
                image.write_bytes(EARLIER)
                other = self.tmp / "other"
                shutil.rmtree(other, ignore_errors=True)
                shutil.copytree(self.disc, other)
                change(other)
                result = make_image(self.disc, image, env=dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}",
                                                               OTHER_DISC=str(other)))
                self.assertEqual((result.returncode, result.stderr.splitlines()[-1]), (1, f"make_disc_image: {says}"))
                self.assertEqual(image.read_bytes(), EARLIER)
                self.assertEqual([p.name for p in self.tmp.iterdir() if p.name.startswith(".")], [])

    def test_fields_that_do_not_fit_and_xorrisos_refusals_are_named(self):
        image = self.tmp / "disc.iso"
        tools = self.tmp / "fake-bin"
        tools.mkdir()
        # A stand-in for xorriso that refuses as xorriso does: the cause first, then that it gave up.
        (tools / "xorriso").write_text("#!/bin/sh\n"
                                       "echo 'xorriso : SORRY : Cannot determine attributes of source file' >&2\n"
                                       "echo \"xorriso : NOTE : Tolerated problem event of severity 'SORRY'\" >&2\n"
                                       "echo 'xorriso : NOTE : -return_with SORRY 32 triggered by problem severity SORRY' >&2\n"
                                       "exit 32\n")
        (tools / "xorriso").chmod(0o755)
        cases = [  # name, options, PATH, what is said
            ("a publisher too long for Joliet", ["--publisher", "P" * 65], os.environ["PATH"],
             "--publisher is 65 characters and the image's Joliet field, the one Windows shows, holds 64; no image was made"),
            ("an application too long for ISO 9660", ["--application", "\u2603" * 43], os.environ["PATH"],
             "--application is 129 bytes in UTF-8 and the image's ISO 9660 field holds 128; no image was made"),
            # Never written changed: xorriso would write "_" for these.
            ("a publisher with a line end", ["--publisher", "Bramblewick\nPublishing"], os.environ["PATH"],
             "--publisher holds the control character U+000A, which no field of the image may hold; no image was made"),
            ("an application beyond UCS-2", ["--application", "Orvane \U0001F600"], os.environ["PATH"],
             "--application holds \U0001F600, which the image's Joliet field (UCS-2), the one Windows shows, cannot hold; "
             "no image was made"),
            ("xorriso refuses", [], f"{tools}:{os.environ['PATH']}",
             "xorriso failed (exit 32): xorriso : SORRY : Cannot determine attributes of source file"),
        ]
        for name, options, path, says in cases:
            with self.subTest(name):
                result = make_image(self.disc, image, *options, env=dict(os.environ, PATH=path))
                self.assertEqual((result.returncode, result.stderr.splitlines()[-1:]), (1, [f"make_disc_image: {says}"]))
                self.assertFalse(image.exists())

    def test_a_missing_xorriso_is_named_with_its_package(self):
        empty = self.tmp / "empty-bin"
        empty.mkdir()
        result = subprocess.run([sys.executable, str(ROOT / "tools" / "disc_image.py"), str(self.disc), str(self.tmp / "d.iso")],
                                capture_output=True, text=True, env=dict(os.environ, PATH=str(empty)))
        self.assertEqual(result.returncode, 1)
        self.assertIn("xorriso is not installed: it comes in Debian's xorriso package (apt-get install xorriso)", result.stderr)

    def test_no_image_of_a_disc_that_is_not_ready(self):
        (self.disc / "demki" / "index.chm").unlink()
        image = self.tmp / "disc.iso"
        result = make_image(self.disc, image)
        self.assertEqual(result.returncode, 1)
        self.assertIn("is not ready; no image was made", result.stderr)
        self.assertFalse(image.exists())


if __name__ == "__main__":
    unittest.main()
