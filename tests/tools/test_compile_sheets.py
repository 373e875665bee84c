"""The sheet compiler: from four paintings to the four sheets, and its refusals; the kit's help."""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import compile_sheets  # noqa: E402
from menu_layout import CAPTION, H, LOOKS, RECTS, W  # noqa: E402

COMPILER = ROOT / "tools" / "compile_sheets.py"
NO_DITHER = Image.Dither.NONE  # the same colour at the same place in every look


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


def png(path, img, colour_type, depth, transparent=None, low=None):
    """img (L, RGB or RGBA) written as a PNG of the given colour type and bit depth (8 or 16),
    which Pillow's own writer does not all make; transparent is a tRNS colour in the file's depth.
    A 16-bit sample is v * 257, or v * 256 + low: a top byte v under another low byte."""
    channels = {0: "L", 2: "RGB", 4: "LA", 6: "RGBA"}[colour_type]
    img = img.convert(channels)
    scale = 257 if depth == 16 and low is None else 256 if depth == 16 else 1
    rows = b"".join(b"\0" + struct.pack(f">{len(row)}{'H' if depth == 16 else 'B'}", *(v * scale + (low or 0) for v in row))
                    for row in (img.tobytes()[y * img.size[0] * len(channels):(y + 1) * img.size[0] * len(channels)]
                                for y in range(img.size[1])))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    trns = chunk(b"tRNS", struct.pack(f">{len(transparent)}H", *transparent)) if transparent else b""
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", *img.size, depth, colour_type, 0, 0, 0))
                           + trns + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def linear_srgb_profile(black=0, grey=False):
    """An ICC profile of sRGB's primaries (adapted to D50, as in sRGB's own profile) with linear
    light: a picture in it shows its values as sRGB shows them once sRGB's curve is applied. With
    black (0 to 65535), its black is that much light, not none; grey: a grey profile of that curve."""
    def tag_xyz(x, y, z):
        return b"XYZ " + bytes(4) + struct.pack(">3i", *(round(v * 65536) for v in (x, y, z)))

    text = b"linear grey\0" if grey else b"linear sRGB\0"
    tags = {b"desc": b"desc" + bytes(4) + struct.pack(">I", len(text)) + text + bytes(4 + 4 + 2 + 1 + 67),
            b"wtpt": tag_xyz(0.9642, 1.0, 0.8249)}
    if not grey:
        tags.update({b"rXYZ": tag_xyz(0.4360747, 0.2225045, 0.0139322), b"gXYZ": tag_xyz(0.3850649, 0.7168786, 0.0971045),
                     b"bXYZ": tag_xyz(0.1430804, 0.0606169, 0.7141733)})
    # gamma 1.0, or a straight line from black's light to all of it
    curve = b"curv" + bytes(4) + (struct.pack(">IHH", 2, black, 65535) if black else struct.pack(">IH", 1, 0x0100) + bytes(2))
    for c in (b"k" if grey else b"rgb"):
        tags[bytes([c]) + b"TRC"] = curve
    offset, table, data = 128 + 4 + 12 * len(tags), b"", b""
    for sig, body in tags.items():
        table += sig + struct.pack(">II", offset + len(data), len(body))
        data += body + bytes(-len(body) % 4)
    size = offset + len(data)
    header = (struct.pack(">I", size) + bytes(4) + bytes([2, 0x10, 0, 0]) + b"mntr" + (b"GRAY" if grey else b"RGB ")
              + b"XYZ " + bytes(12) + b"acsp"
              + bytes(24) + struct.pack(">I", 0) + struct.pack(">3i", *(round(v * 65536) for v in (0.9642, 1.0, 0.8249)))
              + bytes(4 + 16 + 28))
    assert len(header) == 128
    return header + struct.pack(">I", len(tags)) + table + data


def huge_png(width, height):
    """The header of a grey PNG of that size, with no pixel data."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))


def run(*args):
    return subprocess.run([sys.executable, str(COMPILER), *map(str, args)], capture_output=True, text=True)


def with_chunks(path, chunks, after_pixels=False):
    """The PNG at path with more chunks ((kind, data) each) before its pixel data or after it."""
    data = Path(path).read_bytes()
    extra = b"".join(struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d)) for k, d in chunks)
    at = len(data) - 12 if after_pixels else 8 + 25  # before IEND, or after IHDR
    Path(path).write_bytes(data[:at] + extra + data[at:])


def with_orientation(img, orientation):
    """EXIF bytes of the orientation, for Pillow's writers."""
    exif = Image.Exif()
    exif[0x0112] = orientation
    return exif.tobytes()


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
            ("the disabled look", {("disabled", 10, 20): (1, 2, 3)},
             "disabled.png differs from normal.png at (10, 20), outside every button, and at 1 pixel in all"),
            # Just outside the start-page caption on each side where no button is.
            *((f"beside the caption at ({x}, {y})", {("hover", x, y): (1, 2, 3)},
               f"hover.png differs from normal.png at ({x}, {y}), outside every button, and at 1 pixel in all")
              for x, y in ((CAPTION[0] - 1, 275), (CAPTION[2] + 1, CAPTION[3]), (400, CAPTION[1] - 1), (300, CAPTION[3] + 1))),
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

    def test_differences_the_cut_removes_and_in_the_caption_are_allowed(self):
        # The window's levels near there: 57, 66, 74; 62 to 70 go to 66 (70 is as near 74: the lower wins).
        cases = [  # name, normal's pixel at (5, 5), hover's, allowed
            ("within one level", (66, 66, 66), (62, 70, 63), True),
            ("a level apart", (66, 66, 66), (61, 66, 66), False),
            ("the caption", None, None, True),
        ]
        for name, normal, hover, allowed in cases:
            with self.subTest(name):
                changes = {("hover", CAPTION[0], CAPTION[1]): (9, 9, 9), ("disabled", CAPTION[2], CAPTION[3]): (9, 9, 9)}
                if normal:
                    changes.update({(look, 5, 5): normal for look in LOOKS})
                    changes[("hover", 5, 5)] = hover
                fixture(self.art, changes=changes)
                result = run("--from", self.art, "--out", self.out)
                self.assertEqual(result.returncode, 0 if allowed else 1, result.stderr)
                if not allowed:
                    self.assertIn("hover.png differs from normal.png at (5, 5), outside every button, and at 1 pixel", result.stderr)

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

    def test_the_preview_shows_the_cut_colours_and_only_the_looks_the_window_shows(self):
        # The fixture's looks, (128, 128, 128), white, (255, 240, 64), (200, 160, 40), as the window
        # shows them; the window never greys Demos (4) or lights the tick box (8). The stacking of
        # the buttons is compared with the window itself in test_preview_frames.py.
        fixture(self.art)
        result = run("--from", self.art, "--preview", self.tmp / "preview.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(self.out.exists())
        preview = Image.open(self.tmp / "preview.png").convert("RGB")
        cases = [  # button, look, the colour in the middle of its cell
            (4, 0, (48, 48, 48)), (4, 1, (255, 255, 255)), (4, 2, (255, 239, 66)), (4, 3, (198, 156, 41)),
            (1, 0, (132, 132, 132)), (8, 2, (48, 48, 48)), (8, 3, (198, 156, 41)),
        ]
        for b, look, colour in cases:
            with self.subTest(button=b, look=LOOKS[look]):
                x, y = compile_sheets.cell_origin(b, look)
                self.assertEqual(preview.getpixel((x + 20, y + RECTS[b][3] // 2)), colour)

    def test_each_channel_goes_to_the_nearest_level_the_window_shows(self):
        # The window widens a 5-bit level q to (q << 3) | (q >> 2): 0, 8, 16, 24, 33, ... 247, 255.
        cases = [(0, 0), (3, 0), (4, 0), (5, 8), (12, 8), (13, 16), (28, 24), (29, 33), (129, 132), (250, 247),
                 (251, 247), (252, 255), (255, 255)]  # an 8-bit value, what the window shows; the lower of two as near
        img = Image.new("RGB", (len(cases), 1))
        img.putdata([(v, 255 - v, v) for v, _ in cases])
        shown = compile_sheets.cut(img).getdata()
        expected = {v: s for v, s in cases}
        for (v, s), (r, g, b) in zip(cases, shown):
            self.assertEqual((r, b), (s, s), v)
            if 255 - v in expected:
                self.assertEqual(g, expected[255 - v], 255 - v)

    def test_the_cut_is_summed_up_in_one_line_and_dithers_on_asking(self):
        # Flat colours on the window's levels but a 10 x 10 patch of (70, 61, 250) in every look,
        # which becomes (66, 57, 247): errors 4, 4 and 3.
        on_level = [(132, 132, 132), (255, 255, 255), (255, 239, 66), (198, 156, 41)]
        for look, name in enumerate(LOOKS):
            img = Image.new("RGB", (W, H), (66, 66, 66))
            for left, top, width, height in RECTS.values():
                img.paste(on_level[look], (left, top, min(left + width, W), top + height))
            img.paste((70, 61, 250), (10, 10, 20, 20))
            img.save(self.art / f"{name}.png")
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("the cut to the window's 32 levels a channel: 6 colours became 6 (1 changed); 400 of 531,760 "
                      "pixels changed; worst error 4 of 255, mean 0.00\n", result.stdout)
        flat = (self.out / "BITMAP_2.bmp").read_bytes()
        result = run("--from", self.art, "--out", self.out, "--dither")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("(dithered)", result.stdout)
        dithered = (self.out / "BITMAP_2.bmp").read_bytes()
        # Rows are bottom-up: row y starts at 54 + (H - 1 - y) * 920.
        def pixel(data, x, y):
            v = struct.unpack_from("<H", data, 54 + (H - 1 - y) * 920 + 2 * x)[0]
            return v >> 10, v >> 5 & 31, v & 31
        self.assertEqual({pixel(flat, x, y) for x in range(10, 20) for y in range(10, 20)}, {(8, 7, 30)})
        # Dithered, 70 lies half way from level 8 (66) to 9 (74): half of each 4 x 4 tile goes up,
        # and the tile's mean is 70 again; the flat colours on a level stay as they are.
        tile = [pixel(dithered, x, y) for x in range(12, 16) for y in range(12, 16)]
        self.assertEqual(sorted(r for r, _, _ in tile), [8] * 8 + [9] * 8)
        self.assertEqual(pixel(dithered, 100, 5), pixel(flat, 100, 5))
        self.assertEqual(dithered[54:54 + 920 * (H - 25)], flat[54:54 + 920 * (H - 25)], "rows below the patch are the same")

    def test_a_colour_profile_is_converted_to_srgb(self):
        fixture(self.art)
        linear = linear_srgb_profile()
        for name in LOOKS:
            img = Image.open(self.art / f"{name}.png")
            img.paste((128, 128, 128), (0, 0, 30, 30))
            img.save(self.art / f"{name}.png", icc_profile=linear)
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('normal.png: colours converted to sRGB from its colour profile "linear sRGB"', result.stdout)
        pictures, _ = compile_sheets.load(self.art)
        # Linear light 128/255 is 0.502: sRGB's curve makes it 1.055 * 0.502 ** (1 / 2.4) - 0.055 = 0.737, 188.
        for channel in pictures[1].getpixel((5, 5)):
            self.assertAlmostEqual(channel, 188, delta=1)

    def test_a_profiles_own_black_is_kept_and_a_grey_picture_takes_a_grey_profile(self):
        # Relative colorimetric, as a browser shows a picture: the profile's black, a sixteenth of
        # full light, stays that light in sRGB: 1.055 * 0.0625 ** (1 / 2.4) - 0.055 = 0.277, 71. (A
        # perceptual rendering would make it sRGB's black, 0.)
        # A grey picture with a grey profile of linear light: 128 is 0.502 of full light, 188 in sRGB.
        cases = [("a lifted black", "RGB", linear_srgb_profile(black=4096), (0, 0, 0), 71),
                 ("a grey profile", "L", linear_srgb_profile(grey=True), 128, 188)]
        for name, mode, profile, painted, shown in cases:
            with self.subTest(name):
                fixture(self.art)
                for look in LOOKS:
                    img = Image.open(self.art / f"{look}.png").convert(mode)
                    img.paste(painted, (0, 0, 30, 30))
                    img.save(self.art / f"{look}.png", icc_profile=profile)
                pictures, _ = compile_sheets.load(self.art)
                for channel in pictures[1].getpixel((5, 5)):
                    self.assertAlmostEqual(channel, shown, delta=1)

    def test_a_colour_profile_that_cannot_be_used_is_refused_by_name(self):
        fixture(self.art)
        cases = [  # name, the profile, what is said
            ("garbage", b"not a profile at all", "hover.png has a colour profile that cannot be read"),
            ("grey picture, colour profile", linear_srgb_profile(),
             "hover.png is a grey picture with a colour profile for RGB colours, which does not fit it"),
            ("one look with a profile", linear_srgb_profile(),
             "excepted): hover.png has a colour profile and normal.png none, so their colours were converted differently"),
        ]
        for name, profile, says in cases:
            with self.subTest(name):
                img = Image.open(self.art / "hover.png")
                (img.convert("L") if name.startswith("grey") else img).save(self.art / "hover.png", icc_profile=profile)
                result = run("--from", self.art, "--out", self.out)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(says, result.stderr)
                fixture(self.art)

    def test_every_look_that_cannot_be_read_is_told_in_one_run(self):
        fixture(self.art)
        (self.art / "disabled.png").unlink()
        (self.art / "hover.png").write_bytes(b"")
        Image.new("RGB", (400, 300)).save(self.art / "pressed.png")
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines(), [
            f"compile_sheets: {self.art / 'disabled.png'} is missing; the four looks are disabled.png, normal.png, hover.png, pressed.png",
            f"compile_sheets: {self.art / 'hover.png'} is empty",
            "compile_sheets: pressed.png is 400 x 300 pixels; every look must be 460 x 289"])

    def test_outputs_are_named_resolved_and_only_their_last_folder_is_made(self):
        fixture(self.art)
        cases = [  # name, arguments run in self.tmp, exit status, what is said, what is made
            ("a relative new folder", ["--out", "res"], 0,
             f"made the folder {self.tmp / 'res'} and wrote {self.tmp / 'res' / 'BITMAP_1.bmp'} .. BITMAP_4.bmp", "res"),
            ("the preview alone", ["--preview", "p.png"], 0, f"wrote {self.tmp / 'p.png'}", "p.png"),
            ("a folder under a missing one", ["--out", "tools/res"], 1,
             f"compile_sheets: --out tools/res: the folder {self.tmp / 'tools'} does not exist; only the last folder "
             f"of the name is made: make the others first or name another folder", None),
        ]
        for name, args, code, says, made in cases:
            with self.subTest(name):
                result = subprocess.run([sys.executable, str(COMPILER), "--from", "art", *args], cwd=self.tmp,
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(says, (result.stdout if code == 0 else result.stderr).splitlines())
                self.assertEqual(sorted(p.name for p in self.tmp.iterdir()), sorted(["art"] + ([made] if made else [])))
                subprocess.run(["rm", "-rf", str(self.tmp / "res"), str(self.tmp / "p.png")])

    def test_options_that_need_the_looks_say_so(self):
        cases = [  # arguments, what is said
            (["--out", "res"], "--out, --preview and --dither need --from, the folder of the four looks"),
            (["--preview", "p.png"], "--out, --preview and --dither need --from, the folder of the four looks"),
            ([], "give --from DIR with --out, --preview or --guide (or none of them, to check the looks), or --guide alone"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(says, result.stderr)


class PictureKinds(unittest.TestCase):
    """Every picture mode is read as the painter saw it, or refused by name."""

    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-kinds-"))
        self.plain, self.art = self.tmp / "plain", self.tmp / "art"
        self.plain.mkdir()
        self.art.mkdir()
        fixture(self.plain)
        self.looks = {n: Image.open(self.plain / f"{n}.png").convert("RGB") for n in LOOKS}

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.tmp)])

    def sheets(self, folder):
        out = self.tmp / f"out-{folder.name}"
        result = run("--from", folder, "--out", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        return [(out / f"BITMAP_{n}.bmp").read_bytes() for n in range(1, 5)]

    def test_every_mode_converts_as_its_8_bit_equal(self):
        palette = self.looks["normal"].quantize(256)
        cases = [  # name, how each look is written, the 8-bit picture it must equal
            ("16-bit grey", lambda img, p: png(p, img, 0, 16), lambda img: img.convert("L")),
            # The top byte is the one that counts: the low one differs from it.
            ("16-bit grey, another low byte", lambda img, p: png(p, img, 0, 16, low=0x5A), lambda img: img.convert("L")),
            ("48-bit colour, another low byte", lambda img, p: png(p, img, 2, 16, low=0xC3), lambda img: img),
            ("48-bit colour", lambda img, p: png(p, img, 2, 16), lambda img: img),
            ("64-bit colour, opaque", lambda img, p: png(p, img, 6, 16), lambda img: img),
            ("grey and alpha, opaque", lambda img, p: png(p, img, 4, 8), lambda img: img.convert("L")),
            ("palette", lambda img, p: img.quantize(palette=palette, dither=NO_DITHER).save(p),
             lambda img: img.quantize(palette=palette, dither=NO_DITHER)),
            ("1-bit", lambda img, p: img.convert("1", dither=NO_DITHER).save(p), lambda img: img.convert("1", dither=NO_DITHER)),
        ]
        for name, write, equal in cases:
            with self.subTest(name):
                folder, expected = self.tmp / f"{name}-art", self.tmp / f"{name}-8bit"
                folder.mkdir()
                expected.mkdir()
                for look, img in self.looks.items():
                    write(img, folder / f"{look}.png")
                    equal(img).convert("RGB").save(expected / f"{look}.png")
                for n, (got, want) in enumerate(zip(self.sheets(folder), self.sheets(expected)), 1):
                    self.assertTrue(got == want, f"BITMAP_{n}.bmp differs from the 8-bit picture's")

    def compile_with_hover(self, write):
        """Compiles the plain looks with hover.png written by write(path)."""
        for look in LOOKS:
            (self.art / f"{look}.png").write_bytes((self.plain / f"{look}.png").read_bytes())
        write(self.art / "hover.png")
        return run("--from", self.art, "--out", self.tmp / "out")

    def test_transparency_and_foreign_modes_are_refused_by_name(self):
        see_through = self.looks["hover"].convert("RGBA")
        see_through.putpixel((5, 7), (1, 2, 3, 128))
        see_through.putpixel((9, 7), (1, 2, 3, 0))
        keyed_grey = self.looks["hover"].convert("L")
        key = keyed_grey.getpixel((0, 0))
        first_key = next(i for i, v in enumerate(keyed_grey.tobytes()) if v == key)
        keyed_palette = self.looks["hover"].quantize(256)
        keyed_palette.info["transparency"] = keyed_palette.getpixel((3, 4))
        first_index = next(i for i, v in enumerate(keyed_palette.tobytes()) if v == keyed_palette.getpixel((3, 4)))
        cases = [  # name, how hover.png is written, what the refusal says
            ("RGBA with two see-through pixels", lambda p: see_through.save(p),
             "hover.png has transparent pixels at (5, 7): the menu has no transparency (2 pixels not fully opaque"),
            ("16-bit grey with a transparent grey", lambda p: png(p, keyed_grey, 0, 16, transparent=(key * 257,)),
             f"hover.png has transparent pixels at ({first_key % W}, {first_key // W}): the menu has no transparency"),
            ("palette with a transparent index", lambda p: keyed_palette.save(p, transparency=keyed_palette.info["transparency"]),
             f"hover.png has transparent pixels at ({first_index % W}, {first_index // W}): the menu has no transparency"),
            ("CMYK JPEG", lambda p: self.looks["hover"].convert("CMYK").save(p, format="JPEG"),
             "hover.png is a CMYK JPEG; the menu's colours are RGB: save it as an RGB PNG"),
            ("floating point", lambda p: self.looks["hover"].convert("F").save(p, format="TIFF"),
             "hover.png is a picture in F mode, which the kit does not read"),
        ]
        for name, write, says in cases:
            with self.subTest(name):
                result = self.compile_with_hover(write)
                self.assertEqual(result.returncode, 1)
                self.assertIn(says, result.stderr)
                self.assertFalse((self.tmp / "out").exists())

    def test_a_palette_or_jpeg_look_that_differs_is_named_as_the_cause(self):
        cases = [  # name, how hover.png is written, the cause
            ("palette", lambda p: self.looks["hover"].quantize(16).save(p),
             "hover.png is a palette picture of 16 colours, so its colours were reduced when it was saved; "
             "save it in full colour (RGB)"),
            ("JPEG", lambda p: self.looks["hover"].save(p, format="JPEG", quality=90),
             "hover.png is a JPEG picture, whose compression changes pixels all over; save every look as PNG"),
        ]
        for name, write, says in cases:
            with self.subTest(name):
                result = self.compile_with_hover(write)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, r"hover\.png differs from normal\.png at \(\d+, \d+\).*excepted\): " + says.replace("(", r"\(").replace(")", r"\)"))


class Refusals(unittest.TestCase):
    def setUp(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-refusals-"))
        self.art, self.out = self.tmp / "art", self.tmp / "out"
        self.art.mkdir()
        fixture(self.art)

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.tmp)])

    def test_an_unreadable_look_is_one_sentence_naming_it(self):
        whole = (self.art / "hover.png").read_bytes()
        hover = self.art / "hover.png"
        cases = [  # name, how hover.png is spoilt, what is said
            ("empty", lambda: hover.write_bytes(b""), f"{hover} is empty"),
            ("garbage", lambda: hover.write_bytes(b"garbage, not a picture"),
             f"{hover} is not a picture: no picture format starts with the bytes 67 61 72 62 61 67 65 2c"),
            ("cut short", lambda: hover.write_bytes(whole[:len(whole) // 2]), f"{hover} is cut short or damaged"),
            ("a folder", lambda: (hover.unlink(), hover.mkdir()), f"{hover} is a folder, not a picture"),
            ("another case", lambda: hover.rename(self.art / "Hover.PNG"),
             f"{hover} is missing; found Hover.PNG instead: the name must be hover.png, in lower case"),
            ("a link to nothing", lambda: (hover.unlink(), hover.symlink_to(self.tmp / "gone.png")),
             f"{hover} is a symbolic link to {self.tmp / 'gone.png'}, which does not exist"),
            ("a link loop", lambda: (hover.unlink(), hover.symlink_to("hover.png")),
             f"{hover} is a symbolic link to hover.png, which leads round in a loop"),
            ("a named pipe", lambda: (hover.unlink(), os.mkfifo(hover)), f"{hover} is a named pipe, not a picture file"),
            ("a link to a device", lambda: (hover.unlink(), hover.symlink_to("/dev/zero")),
             f"{hover} is a device, not a picture file"),
            # Refused by its header alone: no pixel of it is decoded.
            ("a huge picture", lambda: hover.write_bytes(huge_png(30000, 30000)),
             "hover.png is 30000 x 30000 pixels; every look must be 460 x 289"),
        ]
        for name, spoil, says in cases:
            with self.subTest(name):
                for p in self.art.iterdir():
                    subprocess.run(["rm", "-rf", str(p)])
                fixture(self.art)
                spoil()
                result = run("--from", self.art, "--out", self.out)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.splitlines()[:1], [f"compile_sheets: {result.stderr[16:].splitlines()[0]}"])
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(says, result.stderr)

    def test_metadata_past_the_picture_readers_limits_is_one_sentence(self):
        hover = self.art / "hover.png"
        big = zlib.compress(bytes(2 << 20), 9)  # 2 MiB of profile or text, past the 1 MiB a chunk may unpack to
        cases = [  # name, the chunks added, after the pixels, Pillow's words
            ("a colour profile past 1 MiB", [(b"iCCP", b"profile\0\0" + big)], False, "Decompressed Data Too Large"),
            ("a zTXt chunk of 200 MB", [(b"zTXt", b"Comment\0\0" + zlib.compress(bytes(200 << 20), 9))], False,
             "Decompressed Data Too Large"),
            ("a zTXt chunk after the pixels", [(b"zTXt", b"Comment\0\0" + big)], True, "Decompressed Data Too Large"),
            ("70 MB of text", [(b"zTXt", b"C%d\0\0" % i + zlib.compress(bytes(1_000_000), 9)) for i in range(70)], False,
             "Too much memory used in text chunks"),
        ]
        for name, chunks, after, words in cases:
            with self.subTest(name):
                fixture(self.art)
                with_chunks(hover, chunks, after)
                self.out.mkdir(exist_ok=True)
                result = run("--from", self.art, "--out", self.out)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, f"compile_sheets: {hover} holds a colour profile or text that unpacks past what the "
                                     f"picture reader allows ({words}); save it again without that metadata\n"))
                self.assertEqual(list(self.out.iterdir()), [])

    def test_a_picture_is_read_as_its_exif_orientation_shows_it(self):
        upright = self.tmp / "upright"
        upright.mkdir()
        fixture(upright)
        expected = run("--from", upright, "--out", self.tmp / "expected")
        self.assertEqual(expected.returncode, 0, expected.stderr)
        cases = [  # name, how each look is stored, its orientation, the note
            ("a PNG stored upside down", Image.Transpose.ROTATE_180, 3, "turned half round"),
            ("a PNG stored on its side", Image.Transpose.ROTATE_90, 6, "turned a quarter clockwise"),
            ("a PNG stored mirrored", Image.Transpose.FLIP_LEFT_RIGHT, 2, "mirrored left to right"),
        ]
        for name, stored, orientation, turned in cases:
            with self.subTest(name):
                for look in LOOKS:
                    img = Image.open(upright / f"{look}.png").transpose(stored)
                    img.save(self.art / f"{look}.png", exif=with_orientation(img, orientation))
                out = self.tmp / f"out-{orientation}"
                result = run("--from", self.art, "--out", out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"hover.png: turned upright as its EXIF orientation {orientation} says ({turned})",
                              result.stdout.splitlines())
                for n in range(1, 5):
                    self.assertEqual((out / f"BITMAP_{n}.bmp").read_bytes(),
                                     (self.tmp / "expected" / f"BITMAP_{n}.bmp").read_bytes(), f"BITMAP_{n}")
        # A JPEG from a camera held upright: 289 x 460 stored, 460 x 289 shown; and one shown on its side.
        jpeg = self.tmp / "camera.png"
        Image.new("RGB", (H, W), (200, 10, 10)).save(jpeg, "JPEG", exif=with_orientation(None, 6))
        self.assertEqual(compile_sheets.open_picture(jpeg).size, (W, H))
        Image.new("RGB", (W, H), (200, 10, 10)).save(jpeg, "JPEG", exif=with_orientation(None, 8))
        with self.assertRaises(compile_sheets.ArtError) as refused:
            compile_sheets.open_picture(jpeg)
        self.assertEqual(str(refused.exception), "camera.png is 460 x 289 pixels as stored, and 289 x 460 as its EXIF "
                                                 "orientation 8 (turned a quarter anticlockwise) shows it; every look "
                                                 "must be 460 x 289")

    def test_an_unreadable_background_is_one_sentence_naming_it(self):
        background = self.tmp / "background.png"
        background.write_bytes(b"\x89PNG\r\n\x1a\n")
        result = subprocess.run([sys.executable, str(ROOT / "tools" / "make_sheets.py"), "--background", str(background),
                                 "--check-only"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"make_sheets: {background} is cut short or damaged: it starts as a PNG picture, "
                                        f"but its header cannot be read\n")

    def test_the_painters_refusals_are_one_sentence(self):
        painter = str(ROOT / "tools" / "make_sheets.py")
        a_file, dangling, nowhere = self.tmp / "a-file", self.tmp / "dangling", self.tmp / "none.png"
        a_file.write_text("x")
        dangling.symlink_to(self.tmp / "gone")
        # The painter as it runs where its font is not installed.
        no_font = ("import sys; sys.path.insert(0, sys.argv[1]); import make_sheets; "
                   "make_sheets.SCRIPT_FONT = make_sheets.FONT_DIR / 'Gone.otf'; "
                   "sys.argv = ['make_sheets.py', '--check-only']; sys.exit(make_sheets.main())")
        cases = [  # name, arguments to Python, what is said
            # -S: without the system's packages, as a Python without Pillow would run it.
            ("no imaging library", ["-S", painter, "--check-only"],
             "the Python imaging library is not installed: it comes in Debian's python3-pil package (apt-get install python3-pil)"),
            ("pictures into a file", [painter, "--pictures", a_file], f"--pictures {a_file} is a file, not a folder"),
            ("pictures into a link to nothing", [painter, "--pictures", dangling],
             f"--pictures {dangling} cannot be made: {dangling} is a symbolic link to {self.tmp / 'gone'}, which does not exist"),
            ("out is a file", [painter, "--out", a_file], f"--out {a_file} is a file, not a folder"),
            ("a missing background", [painter, "--background", nowhere, "--check-only"], f"{nowhere} is missing"),
            ("a background of another size", [painter, "--background", self.tmp / "small.png", "--check-only"],
             "small.png is 400 x 300 pixels; the background must be 460 x 289"),
            ("no font", ["-c", no_font, ROOT / "tools"],
             "the labels' font /usr/share/fonts/opentype/urw-base35/Gone.otf is not installed: it comes in "
             "Debian's fonts-urw-base35 package (apt-get install fonts-urw-base35)"),
        ]
        Image.new("RGB", (400, 300)).save(self.tmp / "small.png")
        for name, args, says in cases:
            with self.subTest(name):
                result = subprocess.run([sys.executable, *map(str, args)], capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stderr), (1, f"make_sheets: {says}\n"))
                self.assertEqual(a_file.read_text(), "x")

    def test_the_painters_pictures_never_replace_a_painting(self):
        painter = [sys.executable, str(ROOT / "tools" / "make_sheets.py"), "--pictures", str(self.out)]
        subprocess.run(painter, check=True, capture_output=True)
        # Again: the same pictures, written again.
        self.assertEqual(subprocess.run(painter, capture_output=True).returncode, 0)
        painting = Image.open(self.out / "hover.png")
        painting.putpixel((0, 0), (1, 2, 3))
        painting.save(self.out / "hover.png")
        looks = {p.name: p.read_bytes() for p in self.out.iterdir()}
        result = subprocess.run(painter, capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr),
                         (1, f"make_sheets: {self.out / 'hover.png'} is there and is not the look this would write "
                             f"(a painting?); nothing was written: move the pictures away or name another folder\n"))
        self.assertEqual({p.name: p.read_bytes() for p in self.out.iterdir()}, looks)

    def test_a_folder_under_an_outputs_name_leaves_every_output_as_it_was(self):
        cases = [  # name, the command writing into self.out, the output that is a folder there
            ("a sheet", [str(COMPILER), "--from", str(self.art), "--out", str(self.out)], "BITMAP_3.bmp"),
            ("a painter's picture", [str(ROOT / "tools" / "make_sheets.py"), "--pictures", str(self.out)], "pressed.png"),
        ]
        for name, command, in_the_way in cases:
            with self.subTest(name):
                subprocess.run(["rm", "-rf", str(self.out)])
                self.out.mkdir()
                (self.out / in_the_way).mkdir()
                result = subprocess.run([sys.executable, *command], capture_output=True, text=True)
                self.assertEqual([p.name for p in self.out.iterdir()], [in_the_way], "nothing is written")
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.endswith(f" {self.out / in_the_way} is a folder, where a file would be "
                                                       f"written; nothing was written\n"), result.stderr)

    def test_a_bad_input_or_output_path_is_refused_before_anything_is_written(self):
        self.out.mkdir()
        for n in range(1, 5):
            (self.out / f"BITMAP_{n}.bmp").write_bytes(b"committed art")
        a_file = self.tmp / "a-file"
        a_file.write_text("x")
        (self.tmp / "dangling").symlink_to(self.tmp / "gone")
        cases = [  # name, arguments, what is said
            ("preview in a missing folder", ["--out", self.out, "--preview", self.tmp / "nowhere" / "p.png"],
             f"the folder {self.tmp / 'nowhere'} does not exist"),
            ("preview of an unknown kind", ["--out", self.out, "--preview", self.tmp / "p.xyz"],
             '"\\.xyz" names no picture format that can be written; use \\.png'),
            ("guide without an extension", ["--out", self.out, "--guide", self.tmp / "guide"],
             '"no extension" names no picture format'),
            ("guide in a black-and-white format", ["--out", self.out, "--guide", self.tmp / "guide.xbm"],
             '"\\.xbm" names no picture format that can be written; use \\.png'),
            ("preview in a format with no writer", ["--out", self.out, "--preview", self.tmp / "p.wmf"],
             '"\\.wmf" names no picture format that can be written; use \\.png'),
            ("out is a file", ["--out", a_file, "--preview", self.tmp / "p.png"], f"--out {a_file} is a file, not a folder"),
            ("guide over a look", ["--out", self.out, "--guide", self.art / "normal.png"],
             f"--guide {self.art / 'normal.png'} is one of the looks it reads; write it elsewhere"),
            ("preview and guide one file", ["--out", self.out, "--preview", self.tmp / "p.png", "--guide", self.tmp / "p.png"],
             f"--preview and --guide both name {self.tmp / 'p.png'}; give each its own file"),
            ("from a file", ["--out", self.out], f"--from {a_file} is not a folder$", a_file),
            ("from nowhere", ["--out", self.out], f"--from {self.tmp / 'nowhere'} is not a folder \\(it does not exist\\)",
             self.tmp / "nowhere"),
            ("out is a link to nothing", ["--out", self.tmp / "dangling"],
             f"--out {self.tmp / 'dangling'} cannot be made: {self.tmp / 'dangling'} is a symbolic link to "
             f"{self.tmp / 'gone'}, which does not exist"),
        ]
        looks = {p.name: p.read_bytes() for p in self.art.iterdir()}
        for name, args, says, *source in cases:
            with self.subTest(name):
                result = run("--from", *(source or [self.art]), *args)
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr.strip(), says)
                self.assertEqual({p.name: p.read_bytes() for p in self.art.iterdir()}, looks)
                for n in range(1, 5):
                    self.assertEqual((self.out / f"BITMAP_{n}.bmp").read_bytes(), b"committed art")
                self.assertEqual(sorted(p.name for p in self.tmp.iterdir()), ["a-file", "art", "dangling", "out"])

    def test_a_stop_leaves_the_outputs_all_as_they_were_or_all_new(self):
        # The compiler run with a signal sent to itself at the n-th call of a step of its writing.
        stop_at = """
import os, runpy, signal, sys, tempfile
step, at, how = sys.argv[1], int(sys.argv[2]), getattr(signal, sys.argv[3])
module = os if step == "replace" else tempfile
real, calls = getattr(module, step), []
def hooked(*args, **kwargs):
    calls.append(1)
    if len(calls) == at:
        os.kill(os.getpid(), how)
    return real(*args, **kwargs)
setattr(module, step, hooked)
sys.argv = sys.argv[4:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""
        cases = [  # name, step, call, signal, the sheets are new, what is said
            ("Ctrl-C while the outputs are written aside", "mkstemp", 2, "SIGINT", False, "stopped before it wrote anything"),
            ("Ctrl-C between the renames", "replace", 2, "SIGINT", True, f"stopped after it wrote {self.out}/BITMAP_1.bmp"),
            ("killed between the renames", "replace", 2, "SIGTERM", True, f"stopped after it wrote {self.out}/BITMAP_1.bmp"),
        ]
        for name, step, at, how, new, says in cases:
            with self.subTest(name):
                self.out.mkdir(exist_ok=True)
                for n in range(1, 5):
                    (self.out / f"BITMAP_{n}.bmp").write_bytes(b"committed art")
                result = subprocess.run([sys.executable, "-c", stop_at, step, str(at), how, str(COMPILER),
                                         "--from", str(self.art), "--out", str(self.out)], capture_output=True, text=True)
                self.assertEqual(result.returncode, 128 + getattr(signal, how), result.stderr)
                self.assertEqual(result.stderr.splitlines(), [f"compile_sheets: {says}" + (" .. BITMAP_4.bmp" if new else "")])
                sheets = {(self.out / f"BITMAP_{n}.bmp").read_bytes() == b"committed art" for n in range(1, 5)}
                self.assertEqual(sheets, {not new})
                self.assertEqual(sorted(p.name for p in self.out.iterdir()), [f"BITMAP_{n}.bmp" for n in range(1, 5)])

    def test_a_second_run_into_the_same_folder_is_refused_while_one_writes(self):
        # A second compiler run, of other art, started when the first has put its first sheet in place.
        other = self.tmp / "other-art"
        other.mkdir()
        fixture(other, changes={(look, 200, 5): (0, 0, 0) for look in LOOKS})
        hooked = """
import os, runpy, subprocess, sys
other, rest = sys.argv[1], sys.argv[2:]
real, calls = os.replace, []
def hooked(a, b):
    real(a, b)
    calls.append(1)
    if len(calls) == 1:
        second = subprocess.run([sys.executable, rest[0], "--from", other, "--out", rest[-1]], capture_output=True, text=True)
        sys.stderr.write("second run: " + second.stderr)
os.replace = hooked
sys.argv = rest
runpy.run_path(rest[0], run_name="__main__")
"""
        alone = self.tmp / "alone"
        self.assertEqual(run("--from", self.art, "--out", alone).returncode, 0)
        result = subprocess.run([sys.executable, "-c", hooked, str(other), str(COMPILER), "--from", str(self.art),
                                 "--out", str(self.out)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        for n in range(1, 5):
            self.assertEqual((self.out / f"BITMAP_{n}.bmp").read_bytes(), (alone / f"BITMAP_{n}.bmp").read_bytes(), n)
        self.assertEqual(result.stderr, f"second run: compile_sheets: another run is writing the sheets into {self.out}; "
                                        f"run one at a time there\n")

    def test_every_pair_of_looks_a_button_shows_is_compared(self):
        left, top, width, height = RECTS[4]  # Demos: normal, hover, pressed
        hover = Image.open(self.art / "hover.png")
        pressed = Image.open(self.art / "pressed.png")
        pressed.paste(hover.crop((left, top, left + width, top + height)), (left, top))
        pressed.save(self.art / "pressed.png")
        left, top, width, height = RECTS[1]  # Play: disabled too
        disabled = Image.open(self.art / "disabled.png")
        disabled.paste(hover.crop((left, top, left + width, top + height)), (left, top))
        disabled.save(self.art / "disabled.png")
        result = run("--from", self.art, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(result.stderr.splitlines()), [
            "warning: button 1 (Play) looks the same in disabled.png and hover.png",
            "warning: button 4 (Demos) looks the same in hover.png and pressed.png"])


class Guide(unittest.TestCase):
    def test_the_guide_frames_every_button_in_its_colour(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run("--guide", Path(tmp) / "guide.png")
            self.assertEqual(result.returncode, 0, result.stderr)
            guide = Image.open(Path(tmp) / "guide.png").convert("RGB")
        self.assertEqual(guide.size, (W, H))
        for b, (left, top, width, height) in RECTS.items():
            self.assertEqual(guide.getpixel((left, top + height // 2)), compile_sheets.GUIDE_COLOURS[b - 1], b)

    def test_the_rows_that_a_button_above_covers(self):
        # (button, covered part: left, top, right, bottom, inclusive), as the README lists them.
        expected = {1: [(294, 101, 401, 101)], 2: [(295, 128, 426, 129)], 3: [(296, 159, 390, 159)],
                    4: [(296, 187, 384, 187)], 5: [(296, 219, 384, 220)], 6: [(295, 246, 385, 246)],
                    7: [], 8: [], 9: []}
        self.assertEqual({b: compile_sheets.hidden_parts(b) for b in RECTS}, expected)


class Help(unittest.TestCase):
    def test_every_kit_tool_lists_every_option_on_standard_output(self):
        cases = [  # the tool, its options
            (["tools/compile_sheets.py"], ["--from", "--out", "--preview", "--guide", "--dither"]),
            (["tools/check_disc.py"], ["--install", "--address", "--case-sensitive", "--json"]),
            (["sh", "tools/make_disc_image.sh"], ["--install", "--address", "--case-sensitive", "--label", "--media",
                                                  "--publisher", "--application", "--checksum"]),
            (["tools/make_sheets.py"], ["--address", "--background", "--out", "--pictures", "--check-only"]),
        ]
        with tempfile.TemporaryDirectory() as bin_folder:
            for command, options in cases:
                for through_a_link in (False, True):
                    with self.subTest(command[-1], through_a_link=through_a_link):
                        tool = ROOT / command[-1]
                        if through_a_link:  # as from a bin folder
                            tool = Path(bin_folder, tool.name)
                            tool.unlink(missing_ok=True)
                            tool.symlink_to(ROOT / command[-1])
                        run_it = [*command[:-1], str(tool)] if command[0] == "sh" else [sys.executable, str(tool)]
                        result = subprocess.run([*run_it, "--help"], cwd=bin_folder, capture_output=True, text=True)
                        self.assertEqual((result.returncode, result.stderr), (0, ""))
                        for option in options:
                            # Listed, and explained on its line or the next.
                            self.assertRegex(result.stdout, rf"\n  {option}( \S+)?(  +|\n {{10,}})\w", option)


if __name__ == "__main__":
    unittest.main()
