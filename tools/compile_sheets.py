#!/usr/bin/python3
"""Compiles four paintings of the menu, one per look, into its four state sheets.

    tools/compile_sheets.py --from DIR --out DIR [--preview FILE.png] [--guide FILE.png]
    tools/compile_sheets.py --guide FILE.png [--from DIR]

DIR holds disabled.png, normal.png, hover.png and pressed.png: 460 x 289 pictures of the whole
window, identical but for how the labels and the tick box look (greyed, normal, highlighted,
pressed). Writes BITMAP_1.bmp .. BITMAP_4.bmp (the exact resource format, channels cut to 5
bits) into --out, with --preview one picture of every button in every look as the menu shows it,
and with --guide a picture of where the buttons and the caption lie (over normal.png when --from
is given), for a painter.

Every picture mode is read as the painter saw it: 8- and 16-bit grey and colour, palette, 1-bit,
and with an alpha channel or a transparent colour as long as every pixel is opaque (the menu has
no transparency). CMYK, floating-point and animated pictures are refused by name.

It checks what the menu relies on before it writes anything: every picture is 460 x 289, and the
four are identical (to 5 bits a channel) outside the nine buttons but for the start-page caption,
because the window shows the normal picture there whatever the looks. A failure names the first
differing pixel in window coordinates, the two pictures and how many pixels differ, and the cause
when one picture is a palette or a JPEG picture; it exits with 1 and writes nothing. Every output
path is checked first, and the outputs are written all or none. Two looks of a button that the
menu can show and that look the same are a warning.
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
    from PIL import Image, ImageDraw, UnidentifiedImageError
except ImportError:
    sys.exit("compile_sheets: the Python imaging library is not installed: "
             "it comes in Debian's python3-pil package (apt-get install python3-pil)")

# Only a picture of the window's size is ever decoded (open_picture checks the size first), so
# Pillow's guard against huge pictures would only turn a plain refusal into a traceback.
Image.MAX_IMAGE_PIXELS = None

sys.path.insert(0, str(Path(__file__).resolve().parent))
from menu_layout import BUTTONS, CAPTION, DISABLED, H, HOVER, LOOKS, NORMAL, PRESSED, RECTS, W, in_caption, inside  # noqa: E402
from sheet_format import bitmap_file, to555  # noqa: E402
from stops import STOPS, Stopped, catch_stops  # noqa: E402

# The looks each button can show beside Normal: Play, Install and Uninstall are greyed by the
# installation; the tick box is ticked (Pressed) and never lit.
GREYED_BY_INSTALLATION = ("Play", "Install", "Uninstall")
SHOWN = {b: ([DISABLED] if BUTTONS[b]["role"] in GREYED_BY_INSTALLATION else []) +
         ([PRESSED] if BUTTONS[b]["role"] == "StartPage" else [HOVER, PRESSED]) for b in RECTS}

# The preview: a row a button, a column a look.
PAD, LABEL_W, HEADER_H = 6, 90, 20
CELL_W = max(min(w, W - l) for l, t, w, h in RECTS.values()) + 2 * PAD
CELL_H = max(h for l, t, w, h in RECTS.values()) + 2 * PAD

GUIDE_COLOURS = [(255, 64, 64), (255, 160, 0), (240, 240, 0), (64, 220, 64), (0, 220, 220), (64, 128, 255),
                 (190, 90, 255), (255, 90, 200), (255, 255, 255)]
SIGNATURES = [(b"\x89PNG\r\n\x1a\n", "PNG"), (b"\xff\xd8\xff", "JPEG"), (b"GIF8", "GIF"), (b"BM", "BMP")]
GREY_16 = ("I", "I;16", "I;16B", "I;16L", "I;16N")  # what a 16-bit grey PNG becomes


class ArtError(Exception):
    pass


def cell_origin(button, look):
    """Where the preview shows button's rectangle in look: its top-left pixel."""
    return LABEL_W + look * CELL_W + PAD, HEADER_H + (button - 1) * CELL_H + PAD


def open_picture(path, what="look"):
    """The picture at path, fully read, or an ArtError that says in one sentence what is wrong."""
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
    # Before the pixels are read: a picture of another size is refused, however large it claims to be.
    if img.size != (W, H):
        raise ArtError(f"{path.name} is {img.size[0]} x {img.size[1]} pixels; {'every look' if what == 'look' else 'the ' + what} must be {W} x {H}")
    try:
        img.load()
    except (OSError, SyntaxError, ValueError) as e:
        raise ArtError(f"{path} is cut short or damaged: its picture data cannot be read to the end ({e})")
    return img


def loops(path):
    try:
        path.resolve(strict=True)
    except RuntimeError:
        return True
    except OSError as e:
        return e.errno == errno.ELOOP
    return False


def opaque_rgb(img, name):
    """img as 8-bit RGB, or an ArtError naming why it cannot be."""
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
    return img.convert("RGB")


def cause(img, name):
    """Why a picture differs from the others everywhere, when its kind says so, or ""."""
    if img.format == "JPEG":
        return f"{name} is a JPEG picture, whose compression changes pixels all over; save every look as PNG"
    if img.mode in ("P", "PA"):
        colours = len(img.getcolors(256) or [])
        return (f"{name} is a palette picture of {colours or 'up to 256'} colours, so its colours were reduced "
                f"when it was saved; save it in full colour (RGB)")
    return ""


def load(folder):
    """(pictures as RGB, the causes of differences by look)."""
    pictures, causes = [], []
    if not Path(folder).is_dir():
        raise ArtError(f"--from {folder} is not a folder" + (" (it does not exist)" if not Path(folder).exists() else ""))
    for name in LOOKS:
        path = Path(folder) / f"{name}.png"
        img = open_picture(path)
        causes.append(cause(img, f"{name}.png"))
        pictures.append(opaque_rgb(img, f"{name}.png"))
    return pictures, causes


def shared_area():
    """Every pixel that the four looks must agree on."""
    return [(x, y) for y in range(H) for x in range(W)
            if not in_caption(x, y) and not any(inside(b, x, y) for b in RECTS)]


def check(pictures, causes=None):
    """Errors (the art cannot be used) and warnings (it probably is not what was meant)."""
    causes = causes or [""] * 4
    px = [p.load() for p in pictures]
    errors, warnings = [], []
    area = shared_area()
    for look in (DISABLED, HOVER, PRESSED):
        differing = [(x, y) for x, y in area if to555(px[look][x, y]) != to555(px[NORMAL][x, y])]
        if differing:
            x, y = differing[0]
            why = causes[look] or causes[NORMAL]
            errors.append(f"{LOOKS[look]}.png differs from normal.png at ({x}, {y}), outside every button, "
                          f"and at {len(differing)} pixel{'s' if len(differing) > 1 else ''} in all; the looks must be "
                          f"identical outside the nine buttons (the start-page caption, columns {CAPTION[0]}-{CAPTION[2]}, "
                          f"rows {CAPTION[1]}-{CAPTION[3]}, excepted)" + (f": {why}" if why else ""))
    for b, looks in SHOWN.items():
        left, top, width, height = RECTS[b]
        box = (left, top, min(left + width, W), top + height)
        crops = {look: pictures[look].crop(box).point(lambda v: v & 0xF8).tobytes() for look in [NORMAL] + looks}
        for one, other in combinations(sorted(crops), 2):
            if crops[one] == crops[other]:
                warnings.append(f"warning: button {b} ({BUTTONS[b]['role']}) looks the same in {LOOKS[one]}.png and "
                                f"{LOOKS[other]}.png")
    return errors, warnings


def preview(pictures):
    rows = len(RECTS)
    img = Image.new("RGB", (LABEL_W + 4 * CELL_W, HEADER_H + rows * CELL_H), (48, 48, 48))
    d = ImageDraw.Draw(img)
    for look, name in enumerate(LOOKS):
        d.text((LABEL_W + look * CELL_W + PAD, 4), name, fill=(230, 230, 230))
    for b in sorted(RECTS):
        left, top, width, height = RECTS[b]
        d.text((4, HEADER_H + (b - 1) * CELL_H + CELL_H // 2 - 6), f"{b} {BUTTONS[b]['role']}", fill=(230, 230, 230))
        crop = (left, top, min(left + width, W), top + height)
        for look in range(4):
            # As the window shows it: cut to 5 bits a channel.
            cell = pictures[look].crop(crop).point(lambda v: (v & 0xF8) | (v >> 5))
            img.paste(cell, cell_origin(b, look))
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
        existing = next(p for p in [out, *out.parents] if p.exists())
        if not existing.is_dir() or not os.access(existing, os.W_OK):
            raise ArtError(f"{option} {out} cannot be written: {existing} is not a folder that can be written to")
    for option, path in pictures_to:
        path = Path(path)
        fmt = Image.registered_extensions().get(path.suffix.lower())
        if fmt is None or fmt not in Image.SAVE or not writes_colour(fmt):
            raise ArtError(f"{option} {path}: \"{path.suffix or 'no extension'}\" names no picture format that can be "
                           f"written; use .png")
        if not path.parent.is_dir():
            raise ArtError(f"{option} {path}: the folder {path.parent} does not exist")
        if path.is_dir():
            raise ArtError(f"{option} {path} is a folder")
        if not os.access(path.parent, os.W_OK):
            raise ArtError(f"{option} {path}: the folder {path.parent} cannot be written to")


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
    try:
        Path(folder).mkdir(parents=True, exist_ok=True)
    except OSError as e:
        raise ArtError(f"{option} {folder} cannot be made: {e.strerror or e}")


def compile_sheets(source, out, preview_path=None, guide_path=None, beside=None):
    """beside: {name: bytes} of more files for out, written with the sheets, all or none."""
    pictures_to = [(o, p) for o, p in (("--preview", preview_path), ("--guide", guide_path)) if p]
    check_outputs(out, pictures_to)
    real = os.path.realpath  # unlike Path.resolve, never fails on a link loop
    looks = {real(Path(source) / f"{name}.png") for name in LOOKS}
    for option, path in pictures_to:
        if real(path) in looks:
            raise ArtError(f"{option} {path} is one of the looks it reads; write it elsewhere")
    if len(pictures_to) == 2 and real(preview_path) == real(guide_path):
        raise ArtError(f"--preview and --guide both name {preview_path}; give each its own file")
    pictures, causes = load(source)
    errors, warnings = check(pictures, causes)
    if errors:
        raise ArtError("\n".join(errors))
    for w in warnings:
        print(w, file=sys.stderr)
    files = {}
    if out is not None:
        make_folder(out)
        lock(out)
        files.update({Path(out) / f"BITMAP_{look + 1}.bmp": bitmap_file(p) for look, p in enumerate(pictures)})
        files.update({Path(out) / name: data for name, data in (beside or {}).items()})
    if preview_path:
        files[Path(preview_path)] = encoded(preview(pictures), preview_path)
    if guide_path:
        files[Path(guide_path)] = encoded(guide(pictures[NORMAL]), guide_path)
    write_all(files)
    return warnings


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--from", dest="source", metavar="DIR",
                    help="the folder of disabled.png, normal.png, hover.png, pressed.png")
    ap.add_argument("--out", metavar="DIR", help="where BITMAP_1.bmp .. BITMAP_4.bmp go (res/ for the program)")
    ap.add_argument("--preview", metavar="FILE.png", help="a picture of every button in every look, as the menu shows it")
    ap.add_argument("--guide", metavar="FILE.png",
                    help="a picture of where each button and the caption lie (over normal.png with --from), for a painter")
    args = ap.parse_args(argv)
    if not args.guide and not (args.source and args.out):
        ap.error("--from and --out are needed (or --guide alone)")
    if args.preview and not args.source:
        ap.error("--preview needs --from")
    catch_stops()
    names = ([f"{Path(args.out) / 'BITMAP_1.bmp'} .. BITMAP_4.bmp"] if args.out else []) + [p for p in (args.preview, args.guide) if p]
    try:
        if args.source:
            compile_sheets(args.source, args.out, args.preview, args.guide)
        else:
            check_outputs(None, [("--guide", args.guide)])
            write_all({Path(args.guide): encoded(guide(), args.guide)})
    except ArtError as e:
        print(f"compile_sheets: {e}", file=sys.stderr)
        return 1
    except Stopped as e:
        print("compile_sheets: stopped " + (f"after it wrote {' and '.join(names)}" if written else "before it wrote anything"),
              file=sys.stderr)
        return 128 + e.signum
    print("wrote " + " and ".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
