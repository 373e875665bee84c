"""The sheet compiler: from four paintings to the four sheets, and its refusals."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import compile_sheets  # noqa: E402
from menu_layout import CAPTION, H, LOOKS, RECTS, W  # noqa: E402

COMPILER = ROOT / "tools" / "compile_sheets.py"


def fixture(folder, size=(W, H), changes=None):
    """Four small looks: one scene, each button's rectangle filled with its look's colour."""
    scene = Image.new("RGB", size)
    scene.putdata([((x * 3) & 255, (y * 5) & 255, 90) for y in range(size[1]) for x in range(size[0])])
    colours = [(128, 128, 128), (255, 255, 255), (255, 240, 64), (200, 160, 40)]
    for look, name in enumerate(LOOKS):
        img = scene.copy()
        for left, top, width, height in RECTS.values():
            img.paste(colours[look], (left, top, min(left + width, size[0]), top + height))
        for (which, x, y), colour in (changes or {}).items():
            if which == name:
                img.putpixel((x, y), colour)
        img.save(Path(folder) / f"{name}.png")


def run(*args):
    return subprocess.run([sys.executable, str(COMPILER), *map(str, args)], capture_output=True, text=True)


class CompileSheets(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-sheets-"))
        self.art, self.out = self.tmp / "art", self.tmp / "out"
        self.art.mkdir()

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.tmp)])

    def test_the_painters_pictures_compile_to_the_committed_sheets(self):
        subprocess.run([sys.executable, str(ROOT / "tools" / "make_sheets.py"), "--pictures", str(self.art)],
                       check=True, capture_output=True)
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        for n in range(1, 5):
            self.assertEqual((self.out / f"BITMAP_{n}.bmp").read_bytes(), (ROOT / "res" / f"BITMAP_{n}.bmp").read_bytes(), n)

    def test_a_difference_outside_the_buttons_is_refused_and_named(self):
        cases = [
            ("one pixel", {("hover", 10, 20): (1, 2, 3)}, "hover.png differs from normal.png at (10, 20), outside every button, and at 1 pixel in all"),
            ("first of two", {("pressed", 459, 288): (0, 0, 0), ("pressed", 200, 5): (0, 0, 0)},
             "pressed.png differs from normal.png at (200, 5), outside every button, and at 2 pixels in all"),
        ]
        for name, changes, says in cases:
            with self.subTest(name):
                for f in self.art.iterdir():
                    f.unlink()
                fixture(self.art, changes=changes)
                result = run("--from", self.art, "--out", self.out, "--preview", self.tmp / "p.png")
                self.assertEqual(result.returncode, 1)
                self.assertIn(says, result.stderr)
                self.assertFalse(self.out.exists(), "nothing is written")
                self.assertFalse((self.tmp / "p.png").exists())

    def test_differences_below_five_bits_and_in_the_caption_are_allowed(self):
        fixture(self.art, changes={("hover", CAPTION[0], CAPTION[1]): (9, 9, 9), ("disabled", CAPTION[2], CAPTION[3]): (9, 9, 9)})
        normal = Image.open(self.art / "normal.png")
        r, g, b = normal.getpixel((5, 5))
        hover = Image.open(self.art / "hover.png")
        hover.putpixel((5, 5), (r ^ 7, g ^ 7, b ^ 7))  # the low three bits, which the sheets drop
        hover.save(self.art / "hover.png")
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_wrong_size_or_a_missing_look_is_refused(self):
        fixture(self.art, size=(400, 300))
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("disabled.png is 400 x 300 pixels; every look must be 460 x 289", result.stderr)
        (self.art / "normal.png").unlink()
        fixture(self.art)
        (self.art / "pressed.png").unlink()
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("pressed.png is missing", result.stderr)
        self.assertFalse(self.out.exists())

    def test_a_button_that_does_not_change_its_look_is_a_warning(self):
        fixture(self.art)
        left, top, width, height = RECTS[4]
        hover = Image.open(self.art / "hover.png")
        hover.paste(Image.open(self.art / "normal.png").crop((left, top, left + width, top + height)), (left, top))
        hover.save(self.art / "hover.png")
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("warning: button 4 (Demos) looks the same in normal.png and hover.png", result.stderr)
        self.assertEqual(result.stderr.count("warning"), 1, result.stderr)

    def test_the_preview_shows_every_look_of_every_button_in_its_place(self):
        fixture(self.art)
        result = run("--from", self.art, "--out", self.out, "--preview", self.tmp / "preview.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        preview = Image.open(self.tmp / "preview.png").convert("RGB")
        looks = [Image.open(self.art / f"{n}.png").convert("RGB") for n in LOOKS]
        for b, (left, top, width, height) in RECTS.items():
            box = (left, top, min(left + width, W), top + height)
            for look in range(4):
                x, y = compile_sheets.cell_origin(b, look)
                cell = preview.crop((x, y, x + box[2] - box[0], y + box[3] - box[1]))
                shown = looks[look].crop(box).point(lambda v: (v & 0xF8) | (v >> 5))
                self.assertEqual(cell.tobytes(), shown.tobytes(), f"button {b}, {LOOKS[look]}")


if __name__ == "__main__":
    unittest.main()
