#!/usr/bin/python3
"""Paints the menu's four state sheets and its icon.

    tools/make_sheets.py [--address URL] [--background PICTURE] [--out res/] [--pictures DIR]

Paints the four looks of the window (disabled.png, normal.png, hover.png, pressed.png) and hands
them to tools/compile_sheets.py, which writes res/BITMAP_1.bmp .. BITMAP_4.bmp; writes
res/MAINICON.ico (32 x 32, 16 colours, with a mask) too. With --pictures it writes the four
pictures into DIR and nothing else, for a publisher to paint over and compile. A publisher may
also pass a painting of their own as the background; the labels, the title logo and the four
looks are drawn over it.

Before writing, it checks what the menu relies on: every label lies inside its button's
rectangle, and the four sheets are identical outside the nine rectangles except the start-page
caption. Needs Debian's python3-pil and fonts-urw-base35.
"""
import argparse
import math
import random
import struct
import sys
import tempfile
from pathlib import Path

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:
    sys.exit("make_sheets: the Python imaging library is not installed: "
             "it comes in Debian's python3-pil package (apt-get install python3-pil)")

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compile_sheets  # noqa: E402
from menu_layout import DEFAULT_ADDRESS, LOOKS, RECTS, H, W  # noqa: E402
from sheet_format import to555  # noqa: E402

FONT_DIR = Path("/usr/share/fonts/opentype/urw-base35")
SCRIPT_FONT = FONT_DIR / "Z003-MediumItalic.otf"  # a slanted, handwriting-like script
LOGO_FONT = FONT_DIR / "C059-BdIta.otf"

# ButtonId, label, rectangle (left, top, width, height); the rectangles are the menu's own.
LABELS = {1: "Play", 2: "Install", 3: "Uninstall", 4: "Demos", 5: "Exit", 6: "On-line shop",
          7: None,  # the website address
          8: None,  # the round tick box
          9: "Game art"}
BUTTONS = [(b, LABELS[b], RECTS[b]) for b in sorted(RECTS)]
CAPTION = (237, 264, 433, 282)  # columns and rows, inclusive
CAPTION_TEXT = "Make it my browser's start page"
TICK_CENTRE, TICK_RADIUS = (447, 267), 8

DISABLED, NORMAL, HOVER, PRESSED = range(4)


def font(path, size):
    return ImageFont.truetype(str(path), size)


# ---- the painted scene --------------------------------------------------------------------

def lerp(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def painted_scene(seed=7):
    rnd = random.Random(seed)
    img = Image.new("RGB", (W, H))
    px = img.load()
    # Dusk sky: deep indigo overhead to a smouldering amber horizon.
    stops = [(0.0, (14, 16, 44)), (0.45, (52, 38, 86)), (0.72, (150, 78, 70)), (0.86, (222, 142, 72)), (1.0, (90, 50, 40))]
    for y in range(H):
        t = y / (H - 1)
        for i in range(len(stops) - 1):
            if stops[i][0] <= t <= stops[i + 1][0]:
                c = lerp(stops[i][1], stops[i + 1][1], (t - stops[i][0]) / (stops[i + 1][0] - stops[i][0]))
                break
        for x in range(W):
            px[x, y] = c
    d = ImageDraw.Draw(img)
    # Stars.
    for _ in range(140):
        x, y = rnd.randrange(W), rnd.randrange(int(H * 0.45))
        b = rnd.randrange(120, 255)
        d.point((x, y), fill=(b, b, min(255, b + 20)))
    # A pale moon with a halo, behind the logo.
    halo = Image.new("L", (W, H), 0)
    ImageDraw.Draw(halo).ellipse((170, 10, 250, 90), fill=110)
    halo = halo.filter(ImageFilter.GaussianBlur(18))
    img = Image.composite(Image.new("RGB", (W, H), (250, 230, 200)), img, halo)
    d = ImageDraw.Draw(img)
    d.ellipse((192, 30, 228, 66), fill=(246, 238, 214))
    d.ellipse((200, 36, 210, 44), fill=(226, 216, 192))
    d.ellipse((214, 48, 222, 56), fill=(232, 222, 198))

    # Three ranges of mountains, paler with distance.
    def ridge(base, amp, colour, rough, seed_off):
        r = random.Random(seed + seed_off)
        pts, y = [], base
        for x in range(-10, W + 20, 6):
            y += r.uniform(-rough, rough)
            y = max(base - amp, min(base + amp, y))
            pts.append((x, y))
        d.polygon(pts + [(W + 20, H), (-10, H)], fill=colour)

    ridge(170, 40, (74, 52, 84), 9, 1)
    ridge(200, 30, (50, 36, 62), 8, 2)
    ridge(236, 22, (30, 22, 40), 6, 3)
    # A ruined tower on a crag at the left, windows lit.
    d.polygon([(20, H), (40, 190), (70, 176), (104, 188), (140, H)], fill=(22, 16, 30))
    d.rectangle((58, 96, 86, 186), fill=(26, 19, 34))
    d.polygon([(54, 98), (72, 64), (90, 98)], fill=(30, 22, 40))
    for wy in (112, 136, 160):
        d.rectangle((68, wy, 73, wy + 8), fill=(255, 190, 90))
    for bx in range(56, 90, 8):
        d.rectangle((bx, 92, bx + 4, 98), fill=(26, 19, 34))
    # A winding road of light down the valley.
    d.line([(230, H), (250, 262), (236, 244), (262, 228)], fill=(120, 86, 70), width=3)
    # Mist over the lower valley.
    mist = Image.new("L", (W, H), 0)
    md = ImageDraw.Draw(mist)
    for _ in range(24):
        x, y = rnd.randrange(-40, W), rnd.randrange(190, 270)
        md.ellipse((x, y, x + rnd.randrange(60, 160), y + rnd.randrange(8, 20)), fill=rnd.randrange(30, 70))
    mist = mist.filter(ImageFilter.GaussianBlur(6))
    img = Image.composite(Image.new("RGB", (W, H), (180, 150, 170)), img, mist)
    # A brush-stroke grain, so that it reads as painted rather than drawn.
    grain = Image.effect_noise((W, H), 10).filter(ImageFilter.GaussianBlur(0.6))
    img = ImageChops.add(img, Image.merge("RGB", [grain] * 3), scale=1.0, offset=-128)
    return img


def darken_panel(img):
    """A soft shadow behind the menu column and the bottom line, so the labels read."""
    shade = Image.new("L", (W, H), 0)
    sd = ImageDraw.Draw(shade)
    sd.rounded_rectangle((270, 58, 470, 256), radius=30, fill=120)
    sd.rounded_rectangle((210, 240, 470, 300), radius=20, fill=110)
    sd.rounded_rectangle((-20, 240, 130, 300), radius=20, fill=110)
    shade = shade.filter(ImageFilter.GaussianBlur(14))
    return Image.composite(Image.new("RGB", (W, H), (8, 6, 14)), img, shade)


def title_logo(img):
    """The game's title across the top right: gold letters with a dark rim and a shine."""
    layer = Image.new("L", (W, H), 0)
    ld = ImageDraw.Draw(layer)
    big, small = font(LOGO_FONT, 40), font(SCRIPT_FONT, 30)
    ld.text((262, 2), "Orvane", font=big, fill=255)
    ld.text((338, 30), "Skelmar", font=small, fill=255)
    rim = layer.filter(ImageFilter.MaxFilter(5))
    glow = rim.filter(ImageFilter.GaussianBlur(5))
    img = Image.composite(Image.new("RGB", (W, H), (255, 170, 60)), img, glow.point(lambda v: v * 6 // 10))
    img = Image.composite(Image.new("RGB", (W, H), (40, 18, 8)), img, rim)
    gold = Image.new("RGB", (W, H))
    gd = ImageDraw.Draw(gold)
    for y in range(0, 70):
        gd.line([(0, y), (W, y)], fill=lerp((255, 244, 190), (196, 120, 30), min(1.0, y / 60)))
    return Image.composite(gold, img, layer)


# ---- the four looks ----------------------------------------------------------------------

def text_mask(text, size, box, bold=0):
    """The label's ink, centred vertically and left-aligned inside its rectangle."""
    left, top, width, height = box
    f = font(SCRIPT_FONT, size)
    mask = Image.new("L", (W, H), 0)
    bb = f.getbbox(text)
    x = left + 6 - bb[0]
    y = top + (height - (bb[3] - bb[1])) // 2 - bb[1]
    ImageDraw.Draw(mask).text((x, y), text, font=f, fill=255, stroke_width=bold, stroke_fill=255)
    return mask


def fit_size(text, box, margin):
    left, top, width, height = box
    for size in range(30, 8, -1):
        bb = font(SCRIPT_FONT, size).getbbox(text, stroke_width=1)
        if bb[2] - bb[0] + 6 + margin <= width and bb[3] - bb[1] + 2 * margin <= height:
            return size
    raise SystemExit(f"label {text!r} does not fit its rectangle {box}")


def paint_label(img, mask, look):
    solid = lambda c: Image.new("RGB", (W, H), c)
    if look == DISABLED:
        return Image.composite(solid((128, 128, 128)), img, mask)
    if look == NORMAL:
        shadow = ImageChops.offset(mask, 1, 1)
        img = Image.composite(solid((10, 6, 16)), img, shadow)
        return Image.composite(solid((255, 255, 255)), img, mask)
    if look == HOVER:
        glow = mask.filter(ImageFilter.MaxFilter(7)).filter(ImageFilter.GaussianBlur(3))
        img = Image.composite(solid((255, 220, 30)), img, glow.point(lambda v: v * 3 // 4))
        rim = ImageChops.subtract(mask.filter(ImageFilter.MaxFilter(3)), mask)
        img = Image.composite(solid((150, 96, 0)), img, rim.point(lambda v: v // 2))
        return Image.composite(solid((255, 255, 255)), img, mask)
    # Pressed: gold with a dark line just inside the letters, as if engraved.
    img = Image.composite(solid((232, 178, 34)), img, mask)
    inner = ImageChops.subtract(mask, mask.filter(ImageFilter.MinFilter(3)))
    inner = ImageChops.multiply(inner, ImageChops.offset(mask, -1, -1))
    return Image.composite(solid((92, 52, 8)), img, inner)


def paint_tick_box(img, look):
    img = img.copy()
    d = ImageDraw.Draw(img)
    (cx, cy), r = TICK_CENTRE, TICK_RADIUS
    ring = (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)
    d.ellipse(ring, fill=(20, 14, 24))
    fill = {DISABLED: (128, 128, 128), NORMAL: (255, 255, 255), HOVER: (255, 244, 170), PRESSED: (255, 244, 170)}[look]
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill)
    if look == PRESSED:
        d.line([(cx - 5, cy), (cx - 1, cy + 4), (cx + 6, cy - 5)], fill=(60, 36, 8), width=3)
    return img


def website_label(address):
    shown = address.split("://", 1)[-1].rstrip("/")
    return shown


def sheet(scene, look, address):
    """One state sheet: the scene with every label and the tick box drawn in one look."""
    img = scene.copy()
    for bid, text, box in BUTTONS:
        if bid == 8:
            img = paint_tick_box(img, look)
            continue
        label = website_label(address) if bid == 7 else text
        mask = text_mask(label, fit_size(label, box, 4), box, bold=1 if look == HOVER else 0)
        left, top, width, height = box
        img = clipped(img, paint_label(img, mask, look), (left, top, left + width, top + height))
    cap = Image.new("L", (W, H), 0)
    cf = font(SCRIPT_FONT, 15)
    ImageDraw.Draw(cap).text((CAPTION[0] + 2, CAPTION[1] + 1), CAPTION_TEXT, font=cf, fill=255)
    img = clipped(img, paint_label(img, cap, look), (CAPTION[0], CAPTION[1], CAPTION[2] + 1, CAPTION[3] + 1))
    return img, cap


def clipped(under, painted, area):
    """Keeps a look's shadow and glow inside its area, so the sheets agree everywhere else."""
    area = (area[0], area[1], min(area[2], W), min(area[3], H))
    out = under.copy()
    out.paste(painted.crop(area), area[:2])
    return out


# ---- what the menu relies on ---------------------------------------------------------------

def inside(box, x, y):
    left, top, width, height = box
    return left <= x < left + width and top <= y < top + height


def check(sheets, scene, address):
    problems = []
    # Every label's ink (and its look's glow) lies inside its button's rectangle.
    for bid, text, box in BUTTONS:
        if bid == 8:
            (cx, cy), r = TICK_CENTRE, TICK_RADIUS + 1
            ink = (cx - r, cy - r, cx + r + 1, cy + r + 1)
        else:
            label = website_label(address) if bid == 7 else text
            ink = text_mask(label, fit_size(label, box, 4), box, bold=1).filter(ImageFilter.MaxFilter(5)).getbbox()
        left, top, width, height = box
        if ink is None or ink[0] < left or ink[1] < top or ink[2] > min(left + width, W) or ink[3] > top + height:
            problems.append(f"button {bid}: label ink {ink} leaves its rectangle {box}")
    # The caption must fit its area.
    _, cap = sheet(scene, NORMAL, address)
    cb = cap.getbbox()
    if cb[0] < CAPTION[0] or cb[1] < CAPTION[1] or cb[2] > CAPTION[2] + 1 or cb[3] > CAPTION[3] + 1:
        problems.append(f"caption ink {cb} leaves its area {CAPTION}")
    # Identical outside the nine rectangles but for the caption.
    px = [s.load() for s in sheets]
    for y in range(H):
        for x in range(W):
            if any(inside(b, x, y) for _, _, b in BUTTONS):
                continue
            if CAPTION[0] <= x <= CAPTION[2] and CAPTION[1] <= y <= CAPTION[3]:
                continue
            if len({to555(p[x, y]) for p in px}) != 1:
                problems.append(f"sheets differ at ({x}, {y}) outside every rectangle")
                break
    return problems


# ---- files -------------------------------------------------------------------------------

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def icon_picture():
    """A setup picture: a computer with its monitor, an opened software box and a disk."""
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # Desktop case under the monitor.
    d.rectangle((1, 19, 19, 25), fill=(192, 192, 192), outline=(0, 0, 0))
    d.line((4, 22, 10, 22), fill=(128, 128, 128))
    d.point((16, 22), fill=(0, 255, 0))
    # Monitor.
    d.rectangle((3, 4, 17, 17), fill=(192, 192, 192), outline=(0, 0, 0))
    d.rectangle((5, 6, 15, 14), fill=(0, 0, 128))
    d.line((6, 8, 10, 8), fill=(0, 255, 255))
    d.line((6, 10, 12, 10), fill=(0, 255, 255))
    d.rectangle((8, 17, 12, 19), fill=(128, 128, 128), outline=(0, 0, 0))
    # The opened software box, lid flaps up.
    d.polygon([(17, 14), (29, 14), (29, 28), (17, 28)], fill=(255, 255, 0), outline=(0, 0, 0))
    d.rectangle((19, 18, 27, 24), fill=(255, 0, 0), outline=(128, 0, 0))
    d.polygon([(17, 14), (14, 8), (20, 9), (21, 14)], fill=(128, 128, 0), outline=(0, 0, 0))
    d.polygon([(29, 14), (31, 8), (26, 8), (25, 14)], fill=(128, 128, 0), outline=(0, 0, 0))
    # A disk in front.
    d.rectangle((8, 24, 17, 31), fill=(0, 0, 255), outline=(0, 0, 0))
    d.rectangle((10, 24, 15, 26), fill=(192, 192, 192))
    d.rectangle((10, 29, 15, 31), fill=(255, 255, 255))
    return img


def icon_file(img):
    def nearest(c):
        return min(range(16), key=lambda i: sum((c[k] - VGA16[i][k]) ** 2 for k in range(3)))

    px = img.load()
    xor, mask = bytearray(), bytearray()
    for y in range(31, -1, -1):
        row = [nearest(px[x, y]) if px[x, y][3] >= 128 else 0 for x in range(32)]
        xor += bytes((row[i] << 4) | row[i + 1] for i in range(0, 32, 2))
        bits = 0
        for x in range(32):
            bits = bits << 1 | (0 if px[x, y][3] >= 128 else 1)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA16)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    body = info + palette + bytes(xor) + bytes(mask)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(body), 22) + body


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--address", default=DEFAULT_ADDRESS, metavar="URL",
                    help=f"the publisher's website address, shown by the website label (default: {DEFAULT_ADDRESS})")
    ap.add_argument("--background", metavar="PICTURE", help="a 460 x 289 painting to use instead of the built-in scene")
    ap.add_argument("--out", metavar="DIR", default=str(Path(__file__).resolve().parent.parent / "res"),
                    help="where the sheets BITMAP_1.bmp .. BITMAP_4.bmp and MAINICON.ico go (default: res/)")
    ap.add_argument("--pictures", metavar="DIR",
                    help="write the four looks as PNG pictures into this folder (made if missing), and nothing else")
    ap.add_argument("--check-only", action="store_true", help="check the art and write nothing")
    args = ap.parse_args()
    if not args.address.startswith("http://") or not args.address.endswith("/"):
        raise SystemExit("make_sheets: the website address must be an absolute http address ending with a slash")

    compile_sheets.catch_stops()
    try:
        return make(args)
    except compile_sheets.ArtError as e:
        print(f"make_sheets: {e}", file=sys.stderr)
        return 1
    except compile_sheets.Stopped as e:
        print("make_sheets: stopped " + ("after it wrote everything" if compile_sheets.written else "before it wrote anything"),
              file=sys.stderr)
        return 128 + e.signum


def make(args):
    missing = [f for f in (SCRIPT_FONT, LOGO_FONT) if not f.is_file()]
    if missing:
        raise compile_sheets.ArtError(f"the labels' font {missing[0]} is not installed: it comes in Debian's "
                                      f"fonts-urw-base35 package (apt-get install fonts-urw-base35)")
    if args.pictures:  # refused before the painting, which takes a while
        compile_sheets.check_outputs(args.pictures, option="--pictures")
    elif not args.check_only:
        compile_sheets.check_outputs(args.out)
    if args.background:
        scene = compile_sheets.opaque_rgb(compile_sheets.open_picture(Path(args.background), "background"), args.background)
    else:
        scene = painted_scene()
    scene = title_logo(darken_panel(scene))
    sheets = [sheet(scene, look, args.address)[0] for look in range(4)]
    problems = check(sheets, scene, args.address)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    if args.check_only:
        return 0
    if args.pictures:
        folder = Path(args.pictures)
        pictures = {folder / f"{LOOKS[look]}.png": compile_sheets.encoded(img, "look.png") for look, img in enumerate(sheets)}
        # A picture there that is not the one it would write is probably a painting: never replaced.
        painted = [p for p, data in pictures.items() if p.is_file() and p.read_bytes() != data]
        if painted:
            raise compile_sheets.ArtError(f"{painted[0]} is there and is not the look this would write (a painting?); "
                                          f"nothing was written: move the pictures away or name another folder")
        compile_sheets.make_folder(folder, "--pictures")
        compile_sheets.write_all(pictures)
        print(f"wrote {', '.join(f'{folder}/{n}.png' for n in LOOKS)}")
        return 0
    # One path from pictures to sheets: the painter's pictures go through the compiler too.
    out = Path(args.out)
    with tempfile.TemporaryDirectory() as folder:
        for look, img in enumerate(sheets):
            img.save(Path(folder) / f"{LOOKS[look]}.png")
        compile_sheets.compile_sheets(folder, out, beside={"MAINICON.ico": icon_file(icon_picture())})
    print(f"wrote {out}/BITMAP_1.bmp .. BITMAP_4.bmp and MAINICON.ico")
    return 0


if __name__ == "__main__":
    sys.exit(main())
