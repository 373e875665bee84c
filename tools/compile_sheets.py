#!/usr/bin/python3
"""Compiles four paintings of the menu, one per look, into its four state sheets.

    tools/compile_sheets.py --from DIR [--out DIR] [--preview FILE.png] [--guide FILE.png] [--dither]
    tools/compile_sheets.py --guide FILE.png

DIR holds disabled.png, normal.png, hover.png and pressed.png (in lower case): pictures of the
whole window, 460 x 289 pixels each, identical but for how the labels and the tick box look
(greyed, normal, highlighted, pressed). --out, --preview and --dither need --from; --from alone
checks the looks and writes nothing; --guide alone draws the guide over a plain background.
Writes BITMAP_1.bmp .. BITMAP_4.bmp (the exact resource format) into --out, which is made if the
folder above it exists; with --preview one picture of every look of every button that the window
shows, exactly as it shows it (where two buttons overlap the higher number is on top, so a row
that the button below it covers shows that button); with --guide a picture of where the buttons
and the caption lie (over normal.png when --from is given), for a painter. Every path written is
said in full.

The colours: a picture with an embedded colour profile is converted to sRGB first (and the run
says so); one without is taken as sRGB. The window shows 32 levels a channel (5 bits, widened to
0, 8, 16, 24, 33, .. 247, 255), and each channel goes to the nearest of them; a line says how many
colours and pixels that changed and the worst error. --dither spreads the steps of a gradient
with an ordered dither instead; it is off by default, so that a flat colour stays flat.

Every picture mode is read as the painter saw it: 8- and 16-bit grey and colour, palette, 1-bit,
and with an alpha channel or a transparent colour as long as every pixel is opaque (the menu has
no transparency). CMYK, floating-point and animated pictures are refused by name.

It checks what the menu relies on before it writes anything: every picture is 460 x 289, and the
four are identical, as the window shows them, outside the nine buttons but for the start-page
caption, because the window shows the normal picture there whatever the looks. A failure names
the first differing pixel in window coordinates, the two pictures and how many pixels differ, and
the cause when one picture is a palette or a JPEG picture; every problem of the four pictures is
told in the one run, which exits with 1 and writes nothing. Every output path is checked first,
and the outputs are written all or none. Two looks of a button that the menu can show and that
look the same are a warning.
Needs Debian's python3-pil.
"""
import argparse
import errno
import fcntl
import io
import os
import signal
import stat
import sys
import tempfile
from itertools import combinations
from pathlib import Path

try:
    from PIL import Image, ImageChops, ImageCms, ImageDraw, ImageOps, UnidentifiedImageError
except ImportError:
    sys.exit("compile_sheets: the Python imaging library is not installed: "
             "it comes in Debian's python3-pil package (apt-get install python3-pil)")

# Only a picture of the window's size is ever decoded (open_picture checks the size first), so
# Pillow's guard against huge pictures would only turn a plain refusal into a traceback.
Image.MAX_IMAGE_PIXELS = None

sys.path.insert(0, str(Path(__file__).resolve().parent))
from menu_layout import BUTTONS, CAPTION, DISABLED, H, HOVER, LOOKS, NORMAL, PRESSED, RECTS, W  # noqa: E402
from sheet_format import NEAREST, SHOWN_LEVELS, bitmap_file  # noqa: E402
from stops import STOPS, Stopped, catch_stops  # noqa: E402

# The looks each button can show beside Normal: Play, Install and Uninstall are greyed by the
# installation; the tick box is ticked (Pressed) and never lit.
GREYED_BY_INSTALLATION = ("Play", "Install", "Uninstall")
SHOWN = {b: ([DISABLED] if BUTTONS[b]["role"] in GREYED_BY_INSTALLATION else []) +
         ([PRESSED] if BUTTONS[b]["role"] == "StartPage" else [HOVER, PRESSED]) for b in RECTS}

GREY_16 = ("I", "I;16", "I;16B", "I;16L", "I;16N")  # what a 16-bit grey PNG becomes
# The ordered dither's thresholds: a 4 x 4 Bayer matrix.
BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
SRGB = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB"))
# What a browser does with a picture's profile: colours in the sRGB gamut keep their look.
RELATIVE = ImageCms.Intent.RELATIVE_COLORIMETRIC if hasattr(ImageCms, "Intent") else ImageCms.INTENT_RELATIVE_COLORIMETRIC
GREY_MODES = ("1", "L", "LA", "La", "I", *GREY_16)

# The preview: a row a button, a column a look.
PAD, LABEL_W, HEADER_H = 6, 90, 20
CELL_W = max(min(w, W - l) for l, t, w, h in RECTS.values()) + 2 * PAD
CELL_H = max(h for l, t, w, h in RECTS.values()) + 2 * PAD

GUIDE_COLOURS = [(255, 64, 64), (255, 160, 0), (240, 240, 0), (64, 220, 64), (0, 220, 220), (64, 128, 255),
                 (190, 90, 255), (255, 90, 200), (255, 255, 255)]
SIGNATURES = [(b"\x89PNG\r\n\x1a\n", "PNG"), (b"\xff\xd8\xff", "JPEG"), (b"GIF8", "GIF"), (b"BM", "BMP")]


class ArtError(Exception):
    pass


# The EXIF orientations, as a viewer shows the stored pixels; 5 to 8 swap width and height.
ORIENTATIONS = {2: "mirrored left to right", 3: "turned half round", 4: "mirrored top to bottom",
                5: "mirrored along its diagonal", 6: "turned a quarter clockwise",
                7: "mirrored along its other diagonal", 8: "turned a quarter anticlockwise"}
# What Pillow says when a picture's colour profile or text would unpack past its limits (1 MiB a
# chunk, 64 MiB of text in all): a picture of the window's size has no need of such metadata.
PILLOW_LIMITS = ("Decompressed Data Too Large", "Too much memory used in text chunks")


def limit_problem(path, error):
    """The one sentence for a picture that Pillow's limits stop, or None for another error."""
    if any(str(error).startswith(limit) for limit in PILLOW_LIMITS):
        return (f"{path} holds a colour profile or text that unpacks past what the picture reader allows "
                f"({str(error).split(':')[0]}); save it again without that metadata")
    return None


def cell_origin(button, look):
    """Where the preview shows button's rectangle in look: its top-left pixel."""
    return LABEL_W + look * CELL_W + PAD, HEADER_H + (button - 1) * CELL_H + PAD


def open_picture(path, what="look", notes=None):
    """The picture at path, fully read and turned as its EXIF orientation says (with a line in
    notes that says so), or an ArtError that says in one sentence what is wrong."""
    if path.is_dir():
        raise ArtError(f"{path} is a folder, not a picture")
    if path.is_symlink() and not path.exists():
        raise ArtError(f"{path} is a symbolic link to {os.readlink(path)}, which "
                       + ("leads round in a loop" if loops(path) else "does not exist"))
    if not path.exists():
        others = sorted(p.name for p in path.parent.iterdir() if p.name.lower() == path.name.lower()) if path.parent.is_dir() else []
        found = f"; found {', '.join(others)} instead: the name must be {path.name}, in lower case" if others else ""
        looks = f"; the four looks are {', '.join(n + '.png' for n in LOOKS)}" if what == "look" else ""
        raise ArtError(f"{path} is missing{found}{looks}")
    mode = path.stat().st_mode
    if not stat.S_ISREG(mode):
        kind = "a named pipe" if stat.S_ISFIFO(mode) else "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(mode) else "a socket"
        raise ArtError(f"{path} is {kind}, not a picture file")
    try:
        size = path.stat().st_size
        if size == 0:
            raise ArtError(f"{path} is empty")
        img = Image.open(path)
    except UnidentifiedImageError:
        with open(path, "rb") as f:
            start = f.read(8)
        kind = next((k for sig, k in SIGNATURES if start.startswith(sig)), None)
        if kind:
            raise ArtError(f"{path} is cut short or damaged: it starts as a {kind} picture, but its header cannot be read")
        raise ArtError(f"{path} is not a picture: no picture format starts with the bytes {start.hex(' ')}")
    except OSError as e:
        raise ArtError(f"{path} cannot be read: {e.strerror or e}")
    except ValueError as e:
        raise ArtError(limit_problem(path, e) or f"{path} is damaged: its header cannot be read ({e})")
    must = f"{'every look' if what == 'look' else 'the ' + what} must be {W} x {H}"
    # Before the pixels are read: a picture of another size is refused, however large it claims to
    # be (stored on its side, it may be shown the right way round: its orientation says).
    if img.size not in ((W, H), (H, W)):
        raise ArtError(f"{path.name} is {img.size[0]} x {img.size[1]} pixels; {must}")
    try:
        img.load()
        orientation = img.getexif().get(0x0112, 1)
    except (OSError, SyntaxError, ValueError) as e:
        raise ArtError(limit_problem(path, e) or
                       f"{path} is cut short or damaged: its picture data cannot be read to the end ({e})")
    turned = orientation in ORIENTATIONS
    shown = img.size[::-1] if orientation in (5, 6, 7, 8) else img.size
    if shown != (W, H):
        stored = f" as stored, and {shown[0]} x {shown[1]} as its EXIF orientation {orientation} " \
                 f"({ORIENTATIONS[orientation]}) shows it" if turned else ""
        raise ArtError(f"{path.name} is {img.size[0]} x {img.size[1]} pixels{stored}; {must}")
    if turned:
        upright = ImageOps.exif_transpose(img)
        upright.format = img.format
        if notes is not None:
            notes.append(f"{path.name}: turned upright as its EXIF orientation {orientation} says "
                         f"({ORIENTATIONS[orientation]})")
        return upright
    return img


def loops(path):
    try:
        path.resolve(strict=True)
    except RuntimeError:
        return True
    except OSError as e:
        return e.errno == errno.ELOOP
    return False


def opaque_rgb(img, name, notes=None):
    """img as 8-bit sRGB, or an ArtError naming why it cannot be. A picture with a colour profile
    is converted from it, with a line in notes that says so."""
    original = img
    if getattr(img, "n_frames", 1) > 1:
        raise ArtError(f"{name} is an animated picture of {img.n_frames} frames; the menu shows one picture")
    if img.mode == "CMYK":
        kind = "JPEG" if img.format == "JPEG" else img.format or "picture"
        raise ArtError(f"{name} is a CMYK {kind}; the menu's colours are RGB: save it as an RGB PNG")
    if img.mode in GREY_16:
        if img.format != "PNG":
            raise ArtError(f"{name} is a {img.mode} picture of whole numbers; save it as an 8- or 16-bit PNG")
        # The top byte of each 16-bit sample, as 48-bit colour pictures are read.
        values = list(img.getdata())
        transparent = img.info.get("transparency")
        alpha = [0 if v == transparent else 255 for v in values]
        grey = Image.new("L", img.size)
        grey.putdata([v >> 8 for v in values])
        img = grey.convert("RGBA")
        img.putalpha(Image.frombytes("L", grey.size, bytes(alpha)))
    elif img.mode not in ("1", "L", "P", "RGB", "RGBA", "LA", "PA", "La", "RGBa"):
        raise ArtError(f"{name} is a picture in {img.mode} mode, which the kit does not read; save it as an RGB PNG")
    if img.mode in ("RGBA", "LA", "PA", "La", "RGBa") or "transparency" in img.info:
        img = img.convert("RGBA")
        alpha = img.getchannel("A")
        if alpha.getextrema()[0] < 255:
            data = alpha.tobytes()
            count = sum(1 for a in data if a < 255)
            first = next(i for i, a in enumerate(data) if a < 255)
            x, y = first % img.size[0], first // img.size[0]
            raise ArtError(f"{name} has transparent pixels at ({x}, {y}): the menu has no transparency "
                           f"({count} pixel{'s' if count > 1 else ''} not fully opaque; make the picture opaque)")
    return to_srgb(img.convert("RGB"), original, name, notes)


def to_srgb(rgb, original, name, notes=None):
    """rgb converted to sRGB from the colour profile embedded in original, as a browser or a
    painting program shows it; rgb itself when there is none (its colours are taken as sRGB)."""
    icc = original.info.get("icc_profile")
    if not icc:
        return rgb
    try:
        profile = ImageCms.ImageCmsProfile(io.BytesIO(icc))
        space = profile.profile.xcolor_space.strip()
        described = ImageCms.getProfileDescription(profile).strip() or "without a name"
    except (ImageCms.PyCMSError, OSError, ValueError, TypeError) as e:
        raise ArtError(f"{name} has a colour profile that cannot be read ({e}); save it again with an sRGB profile or none")
    grey = original.mode in GREY_MODES
    if space not in ("RGB", "GRAY") or (space == "GRAY") != grey:
        kind = "grey" if grey else "colour"
        raise ArtError(f"{name} is a {kind} picture with a colour profile for {space or 'unknown'} colours, which "
                       f"does not fit it; save it again with an sRGB profile or none")
    try:
        converted = ImageCms.profileToProfile(rgb.convert("L") if grey else rgb, profile, SRGB,
                                              renderingIntent=RELATIVE, outputMode="RGB")
    except (ImageCms.PyCMSError, OSError, ValueError) as e:
        raise ArtError(f"{name}'s colour profile \"{described}\" cannot be used ({e}); save it again with an sRGB profile or none")
    if notes is not None:
        notes.append(f"{name}: colours converted to sRGB from its colour profile \"{described}\"")
    return converted


def level_table(threshold=None):
    """The value the window shows for each 8-bit channel value once it is in a sheet: the nearest
    of its 32 levels, or, for a threshold between 0 and 1, the upper of the two levels around the
    value when the value lies past that fraction of the way between them."""
    if threshold is None:
        return [SHOWN_LEVELS[NEAREST[v]] for v in range(256)]
    table = []
    for v in range(256):
        q = max(q for q in range(32) if SHOWN_LEVELS[q] <= v)
        if q < 31 and (v - SHOWN_LEVELS[q]) / (SHOWN_LEVELS[q + 1] - SHOWN_LEVELS[q]) > threshold:
            q += 1
        table.append(SHOWN_LEVELS[q])
    return table


def cut(img, dither=False):
    """img as the window shows it from a sheet. Without dither each channel goes to its nearest
    level, so a flat colour stays flat; with it, an ordered dither spreads a gradient's steps."""
    if not dither:
        return img.point(level_table() * 3)
    tables = [bytes(level_table((BAYER4[y][x] + 0.5) / 16)) for y in range(4) for x in range(4)]
    width, height = img.size
    data = img.tobytes()
    out = bytearray(len(data))
    for y in range(height):
        row = y * width * 3
        for x in range(width):
            table = tables[(y & 3) * 4 + (x & 3)]
            at = row + 3 * x
            out[at], out[at + 1], out[at + 2] = table[data[at]], table[data[at + 1]], table[data[at + 2]]
    return Image.frombytes("RGB", img.size, bytes(out))


def cut_summary(pictures, shown, dither=False):
    """One line: what the cut to the window's levels changed in the four looks."""
    before, after, errors = {}, set(), [0] * 256
    changed_pixels = 0
    for picture, window in zip(pictures, shown):
        for count, colour in picture.getcolors(W * H):
            before[colour] = before.get(colour, 0) + count
        after.update(colour for _, colour in window.getcolors(W * H))
        channels = ImageChops.difference(picture, window).split()
        for channel in channels:
            for e, n in enumerate(channel.histogram()):
                errors[e] += n
        changed_pixels += W * H - ImageChops.lighter(ImageChops.lighter(channels[0], channels[1]), channels[2]).histogram()[0]
    levels = set(SHOWN_LEVELS)
    changed = sum(1 for colour in before if not levels.issuperset(colour))
    worst = max(e for e, n in enumerate(errors) if n)
    mean = sum(e * n for e, n in enumerate(errors)) / sum(errors)
    return (f"the cut to the window's 32 levels a channel{' (dithered)' if dither else ''}: {len(before):,} colours "
            f"became {len(after):,} ({changed:,} changed); {changed_pixels:,} of {len(pictures) * W * H:,} pixels "
            f"changed; worst error {worst} of 255, mean {mean:.2f}")


def cause(img, name):
    """Why a picture differs from the others everywhere, when its kind says so, or ""."""
    if img.format == "JPEG":
        return f"{name} is a JPEG picture, whose compression changes pixels all over; save every look as PNG"
    if img.mode in ("P", "PA"):
        colours = len(img.getcolors(256) or [])
        return (f"{name} is a palette picture of {colours or 'up to 256'} colours, so its colours were reduced "
                f"when it was saved; save it in full colour (RGB)")
    return ""


def load(folder, notes=None):
    """(pictures as sRGB, the causes of differences by look). Every look that cannot be read is
    named in the one ArtError, so that a run tells every problem of the pictures."""
    pictures, causes, problems, profiles = [], [], [], []
    if not Path(folder).is_dir():
        raise ArtError(f"--from {folder} is not a folder" + (" (it does not exist)" if not Path(folder).exists() else ""))
    for name in LOOKS:
        path = Path(folder) / f"{name}.png"
        try:
            img = open_picture(path, notes=notes)
            causes.append(cause(img, f"{name}.png"))
            profiles.append(img.info.get("icc_profile") or None)
            pictures.append(opaque_rgb(img, f"{name}.png", notes))
        except ArtError as e:
            problems.append(str(e))
    if problems:
        raise ArtError("\n".join(problems))
    for look, name in enumerate(LOOKS):
        if not causes[look] and profiles[look] != profiles[NORMAL]:
            has = "has no colour profile" if profiles[look] is None else "has a colour profile"
            other = "none" if profiles[NORMAL] is None else "another" if profiles[look] else "one"
            causes[look] = f"{name}.png {has} and normal.png {other}, so their colours were converted differently"
    return pictures, causes


def shared_mask():
    """A picture of the window: 255 at every pixel that the four looks must agree on, 0 in the
    nine buttons and the caption."""
    mask = Image.new("L", (W, H), 255)
    for b in RECTS:
        mask.paste(0, box_of(b))
    ImageDraw.Draw(mask).rectangle(CAPTION, fill=0)  # inclusive, as CAPTION is
    return mask


def check(pictures, causes=None):
    """Errors (the art cannot be used) and warnings (it probably is not what was meant), of the
    looks as the window shows them (cut)."""
    causes = causes or [""] * 4
    errors, warnings = [], []
    mask = shared_mask()
    for look in (DISABLED, HOVER, PRESSED):
        channels = ImageChops.difference(pictures[look], pictures[NORMAL]).split()
        differs = ImageChops.lighter(ImageChops.lighter(channels[0], channels[1]), channels[2]).point([0] + [255] * 255)
        differing = ImageChops.multiply(differs, mask)
        count = differing.histogram()[255]
        if count:
            first = differing.tobytes().find(255)
            x, y = first % W, first // W
            why = causes[look] or causes[NORMAL]
            errors.append(f"{LOOKS[look]}.png differs from normal.png at ({x}, {y}), outside every button, "
                          f"and at {count} pixel{'s' if count > 1 else ''} in all; the looks must be "
                          f"identical outside the nine buttons (the start-page caption, columns {CAPTION[0]}-{CAPTION[2]}, "
                          f"rows {CAPTION[1]}-{CAPTION[3]}, excepted)" + (f": {why}" if why else ""))
    for b, looks in SHOWN.items():
        left, top, width, height = RECTS[b]
        box = (left, top, min(left + width, W), top + height)
        crops = {look: pictures[look].crop(box).tobytes() for look in [NORMAL] + looks}
        for one, other in combinations(sorted(crops), 2):
            if crops[one] == crops[other]:
                warnings.append(f"warning: button {b} ({BUTTONS[b]['role']}) looks the same in {LOOKS[one]}.png and "
                                f"{LOOKS[other]}.png")
    return errors, warnings


def box_of(button):
    """button's rectangle as a crop box, cut at the window's right edge."""
    left, top, width, height = RECTS[button]
    return left, top, min(left + width, W), min(top + height, H)


def resting_states(installed, ticked=False):
    """Every button's look when the pointer is on none: Play and Uninstall greyed until the game
    is installed, Install greyed once it is, the tick box pressed when ticked."""
    roles = {b: BUTTONS[b]["role"] for b in RECTS}
    return {b: ((NORMAL if installed else DISABLED) if role in ("Play", "Uninstall") else
                (DISABLED if installed else NORMAL) if role == "Install" else
                (PRESSED if ticked else NORMAL) if role == "StartPage" else NORMAL)
            for b, role in roles.items()}


def states_showing(button, look):
    """The looks of every button when the window shows button in look: the pointer on it (hover,
    pressed) or on none, the game installed or not as that look needs."""
    role = BUTTONS[button]["role"]
    installed = (look != DISABLED) if role in ("Play", "Uninstall") else (look == DISABLED) if role == "Install" else True
    states = resting_states(installed, ticked=role == "StartPage" and look == PRESSED)
    states[button] = look
    return states


def window_frame(shown, states):
    """The window as it shows the cut looks: the normal look behind, each button's rectangle from
    its state's look, the higher number on top where two overlap."""
    frame = shown[NORMAL].copy()
    for b in sorted(RECTS):
        box = box_of(b)
        frame.paste(shown[states[b]].crop(box), box[:2])
    return frame


def preview(shown):
    """Every look of every button that the window shows, each exactly as the window shows it:
    the cut colours, and the rows that a higher button covers showing that button."""
    rows = len(RECTS)
    img = Image.new("RGB", (LABEL_W + 4 * CELL_W, HEADER_H + rows * CELL_H), (48, 48, 48))
    d = ImageDraw.Draw(img)
    for look, name in enumerate(LOOKS):
        d.text((LABEL_W + look * CELL_W + PAD, 4), name, fill=(230, 230, 230))
    for b in sorted(RECTS):
        d.text((4, HEADER_H + (b - 1) * CELL_H + CELL_H // 2 - 6), f"{b} {BUTTONS[b]['role']}", fill=(230, 230, 230))
        box = box_of(b)
        for look in range(4):
            x, y = cell_origin(b, look)
            if look == NORMAL or look in SHOWN[b]:
                img.paste(window_frame(shown, states_showing(b, look)).crop(box), (x, y))
            else:
                d.text((x, y + 2), "never shown", fill=(140, 140, 140))
    return img


def hidden_parts(button):
    """The parts of button's rectangle that a button above it covers: (left, top, right, bottom),
    inclusive. The higher number is on top."""
    left, top, width, height = RECTS[button]
    parts = []
    for other in RECTS:
        if other > button:
            l, t, w, h = RECTS[other]
            box = (max(left, l), max(top, t), min(left + width, l + w, W) - 1, min(top + height, t + h) - 1)
            if box[0] <= box[2] and box[1] <= box[3]:
                parts.append(box)
    return parts


def guide(normal=None):
    """Where the buttons lie: a frame a button in its own colour, its number and role, the parts
    that a button above covers hatched, and the caption's area dashed."""
    img = (normal.copy() if normal else Image.new("RGB", (W, H), (40, 40, 48))).convert("RGB")
    d = ImageDraw.Draw(img)
    x0, y0, x1, y1 = CAPTION
    for x in range(x0, x1 + 1, 6):
        d.line([(x, y0), (min(x + 2, x1), y0)], fill=(200, 200, 200))
        d.line([(x, y1), (min(x + 2, x1), y1)], fill=(200, 200, 200))
    d.text((x0 + 2, y1 - 11), "caption", fill=(200, 200, 200))
    for b in sorted(RECTS):
        colour = GUIDE_COLOURS[b - 1]
        left, top, width, height = RECTS[b]
        right, bottom = min(left + width, W) - 1, top + height - 1
        d.rectangle((left, top, right, bottom), outline=colour)
        for hl, ht, hr, hb in hidden_parts(b):
            for x in range(hl, hr + 1, 3):
                d.line([(x, ht), (x, hb)], fill=colour)
        name = f"{b} {BUTTONS[b]['role']}"
        size = d.textbbox((0, 0), name)[2]
        # A name wider than its frame goes above it, ending at its right edge.
        d.text((left + 3, top + 2) if size + 4 <= right - left else (right - size, top - 11), name, fill=colour)
    return img


def encoded(img, path):
    out = io.BytesIO()
    img.save(out, format=Image.registered_extensions()[Path(path).suffix.lower()])
    return out.getvalue()


def writes_colour(fmt):
    """Whether Pillow writes a colour picture in fmt (some formats hold only black and white, some
    have no writer installed)."""
    try:
        Image.new("RGB", (2, 2)).save(io.BytesIO(), format=fmt)
    except (OSError, ValueError, KeyError):
        return False
    return True


def check_outputs(out, pictures_to=(), option="--out"):
    """Refuses, before anything is written, an output that could not be written."""
    if out is not None:
        out = Path(out)
        if out.exists() and not out.is_dir():
            raise ArtError(f"{option} {out} is a file, not a folder")
        for p in [out, *out.parents]:
            if p.is_symlink() and not p.exists():
                raise ArtError(f"{option} {out} cannot be made: {p} is a symbolic link to {os.readlink(p)}, which "
                               + ("leads round in a loop" if loops(p) else "does not exist"))
        if not out.exists() and not out.absolute().parent.is_dir():
            raise ArtError(f"{option} {out}: the folder {os.path.abspath(out.parent)} does not exist; only the last "
                           f"folder of the name is made: make the others first or name another folder")
        existing = next(p for p in [out, *out.parents] if p.exists())
        if not existing.is_dir() or not os.access(existing, os.W_OK):
            raise ArtError(f"{option} {out} cannot be written: {existing} is not a folder that can be written to")
    for option, path in pictures_to:
        path = Path(path)
        fmt = Image.registered_extensions().get(path.suffix.lower())
        if fmt is None or fmt not in Image.SAVE or not writes_colour(fmt):
            raise ArtError(f"{option} {path}: \"{path.suffix or 'no extension'}\" names no picture format that can be "
                           f"written; use .png")
        why = output_problem(option, path)
        if why:
            raise ArtError(why)


def output_problem(option, path):
    """Why a file cannot be written at path, or None. Only a file is ever replaced: a device or
    a named pipe under the name (a /dev/null given by mistake) is left as it is."""
    path = Path(path)
    if path.is_dir():
        return f"{option} {path} is a folder"
    if path.exists() and not path.is_file():
        mode = path.stat().st_mode
        kind = "a named pipe" if stat.S_ISFIFO(mode) else "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(mode) else "a socket"
        return f"{option} {path} is {kind}, not a file, and only a file is replaced; write it elsewhere"
    if not path.parent.is_dir():
        return f"{option} {path}: the folder {path.parent} does not exist"
    if not os.access(path.parent, os.W_OK):
        return f"{option} {path}: the folder {path.parent} cannot be written to"
    return None


written = []  # not empty once write_all has replaced the outputs


def write_all(files):
    """Writes {path: bytes}: each to a temporary file beside it first, then all renamed, so that
    a failure leaves every earlier file as it was."""
    for path in files:
        if Path(path).is_dir():
            raise ArtError(f"{path} is a folder, where a file would be written; nothing was written")
    temps = []
    try:
        for path, data in files.items():
            fd, temp = tempfile.mkstemp(dir=Path(path).parent, prefix=Path(path).name + ".")
            temps.append((temp, path))
            with os.fdopen(fd, "wb") as f:
                f.write(data)
            os.chmod(temp, 0o644)
        # A stop (Ctrl-C, kill) waits for the renames: the outputs change all together or not at all.
        held = signal.pthread_sigmask(signal.SIG_BLOCK, STOPS)
        try:
            for temp, path in temps:
                os.replace(temp, path)
            written.append(True)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, held)
    except OSError as e:
        raise ArtError(f"cannot write {e.filename2 or e.filename or 'the outputs'}: {e.strerror or e}")
    finally:
        for temp, _ in temps:
            if os.path.exists(temp):
                os.unlink(temp)


held_locks = []


def lock(folder):
    """Holds, for the rest of the run, a lock on the sheets' folder: two runs writing there at once
    would leave sheets of both, which the menu cannot show together."""
    try:
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(fd)
        raise ArtError(f"another run is writing the sheets into {folder}; run one at a time there")
    except OSError:
        pass  # a folder that cannot be locked
    held_locks.append(fd)


def make_folder(folder, option="--out"):
    """Makes the output folder itself, never the folders above it: a relative name given from
    another folder than meant would otherwise leave a tree of folders where nobody looks."""
    try:
        Path(folder).mkdir(exist_ok=True)
    except OSError as e:
        raise ArtError(f"{option} {folder} cannot be made: {e.strerror or e}")


class Compiled:
    """The four looks compiled: sheets, the sheet files' bytes by look (BITMAP_1.bmp first);
    shown, the looks as the window shows them; pictures, the looks as read (sRGB); notes, what
    the reading and the cut did; warnings, what is probably not what was meant."""

    def __init__(self, sheets, shown, pictures, notes, warnings):
        self.sheets, self.shown, self.pictures, self.notes, self.warnings = sheets, shown, pictures, notes, warnings


def compile_looks(source, dither=False):
    """Reads, checks and cuts the four looks in the folder source; writes nothing. Raises an
    ArtError naming every problem of the pictures."""
    notes = []
    pictures, causes = load(source, notes)
    shown = [cut(p, dither) for p in pictures]
    errors, warnings = check(shown, causes)
    if errors:
        raise ArtError("\n".join(errors))
    notes.append(cut_summary(pictures, shown, dither))
    return Compiled([bitmap_file(img) for img in shown], shown, pictures, notes, warnings)


def compile_sheets(source, out, preview_path=None, guide_path=None, beside=None, dither=False):
    """Compiles the looks in source into BITMAP_1.bmp .. BITMAP_4.bmp in out (none when out is
    None) and the pictures asked for; prints the notes and the warnings. beside: {name: bytes} of
    more files for out, written with the sheets, all or none."""
    pictures_to = [(o, p) for o, p in (("--preview", preview_path), ("--guide", guide_path)) if p]
    check_outputs(out, pictures_to)
    real = os.path.realpath  # unlike Path.resolve, never fails on a link loop
    looks = {real(Path(source) / f"{name}.png") for name in LOOKS}
    for option, path in pictures_to:
        if real(path) in looks:
            raise ArtError(f"{option} {path} is one of the looks it reads; write it elsewhere")
    if len(pictures_to) == 2 and real(preview_path) == real(guide_path):
        raise ArtError(f"--preview and --guide both name {preview_path}; give each its own file")
    compiled = compile_looks(source, dither)
    for note in compiled.notes:
        print(note)
    for w in compiled.warnings:
        print(w, file=sys.stderr)
    files = {}
    if out is not None:
        make_folder(out)
        lock(out)
        files.update({Path(out) / f"BITMAP_{look + 1}.bmp": sheet for look, sheet in enumerate(compiled.sheets)})
        files.update({Path(out) / name: data for name, data in (beside or {}).items()})
    if preview_path:
        files[Path(preview_path)] = encoded(preview(compiled.shown), preview_path)
    if guide_path:
        files[Path(guide_path)] = encoded(guide(compiled.pictures[NORMAL]), guide_path)
    write_all(files)
    return compiled.warnings


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0].splitlines()[0],
                                 epilog=__doc__.split("\n\n", 1)[1], formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--from", dest="source", metavar="DIR",
                    help="the folder of disabled.png, normal.png, hover.png, pressed.png (460 x 289 each)")
    ap.add_argument("--out", metavar="DIR", help="where BITMAP_1.bmp .. BITMAP_4.bmp go (res/ for the program); "
                                                  "the folder is made if the one above it exists")
    ap.add_argument("--preview", metavar="FILE.png", help="a picture of every button in every look, as the window shows it")
    ap.add_argument("--guide", metavar="FILE.png",
                    help="a picture of where each button and the caption lie (over normal.png with --from), for a painter")
    ap.add_argument("--dither", action="store_true",
                    help="spread the steps of the 5-bit cut with an ordered dither, for gradients (off: each "
                         "channel goes to its nearest level, so flat colours stay flat)")
    args = ap.parse_args(argv)
    if not args.source and (args.out or args.preview or args.dither):
        ap.error("--out, --preview and --dither need --from, the folder of the four looks")
    if not args.source and not args.guide:
        ap.error("give --from DIR with --out, --preview or --guide (or none of them, to check the looks), or --guide alone")
    catch_stops()
    shown = {p: os.path.abspath(p) for p in (args.out, args.preview, args.guide) if p}
    made = args.out is not None and not os.path.lexists(args.out)
    names = ([f"{Path(shown[args.out]) / 'BITMAP_1.bmp'} .. BITMAP_4.bmp"] if args.out else []) + \
            [shown[p] for p in (args.preview, args.guide) if p]
    try:
        if args.source:
            compile_sheets(args.source, args.out, args.preview, args.guide, dither=args.dither)
        else:
            check_outputs(None, [("--guide", args.guide)])
            write_all({Path(args.guide): encoded(guide(), args.guide)})
    except ArtError as e:
        print("\n".join(f"compile_sheets: {line}" for line in str(e).splitlines()), file=sys.stderr)
        return 1
    except Stopped as e:
        print("compile_sheets: stopped " + (f"after it wrote {' and '.join(names)}" if written else "before it wrote anything"),
              file=sys.stderr)
        return 128 + e.signum
    if names:
        print(("made the folder " + shown[args.out] + " and " if made else "") + "wrote " + " and ".join(names))
    else:
        print("the four looks are ready; nothing was written (--out writes the sheets)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
