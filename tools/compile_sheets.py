#!/usr/bin/python3
"""Compiles four paintings of the menu, one per look, into its four state sheets.

    tools/compile_sheets.py --from DIR --out DIR [--preview FILE.png]

DIR holds disabled.png, normal.png, hover.png and pressed.png: 460 x 289 pictures of the whole
window, identical but for how the labels and the tick box look (greyed, normal, highlighted,
pressed). Writes BITMAP_1.bmp .. BITMAP_4.bmp (the exact resource format, channels cut to 5
bits) into --out, and with --preview one picture of every button in every look.

It checks what the menu relies on before it writes anything: every picture is 460 x 289, and the
four are identical (to 5 bits a channel) outside the nine buttons but for the start-page caption,
because the window shows the normal picture there whatever the looks. A failure names the first
differing pixel in window coordinates, the two pictures and how many pixels differ, exits with 1
and writes nothing. A button that looks the same in two looks that should differ is a warning.
Needs Debian's python3-pil.
"""
import argparse
import os
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageDraw

sys.path.insert(0, str(Path(__file__).resolve().parent))
from menu_layout import BUTTONS, CAPTION, DISABLED, H, HOVER, LOOKS, NORMAL, PRESSED, RECTS, W, in_caption, inside  # noqa: E402
from sheet_format import bitmap_file, to555  # noqa: E402

# The looks each button can show beside Normal: Play, Install and Uninstall are greyed by the
# installation; the tick box is ticked (Pressed) and never lit.
GREYED_BY_INSTALLATION = ("Play", "Install", "Uninstall")
SHOWN = {b: ([DISABLED] if BUTTONS[b]["role"] in GREYED_BY_INSTALLATION else []) +
         ([PRESSED] if BUTTONS[b]["role"] == "StartPage" else [HOVER, PRESSED]) for b in RECTS}

# The preview: a row a button, a column a look.
PAD, LABEL_W, HEADER_H = 6, 90, 20
CELL_W = max(min(w, W - l) for l, t, w, h in RECTS.values()) + 2 * PAD
CELL_H = max(h for l, t, w, h in RECTS.values()) + 2 * PAD


class ArtError(Exception):
    pass


def cell_origin(button, look):
    """Where the preview shows button's rectangle in look: its top-left pixel."""
    return LABEL_W + look * CELL_W + PAD, HEADER_H + (button - 1) * CELL_H + PAD


def load(folder):
    pictures = []
    for name in LOOKS:
        path = Path(folder) / f"{name}.png"
        if not path.is_file():
            raise ArtError(f"{path} is missing; the four looks are {', '.join(n + '.png' for n in LOOKS)}")
        img = Image.open(path)
        if img.size != (W, H):
            raise ArtError(f"{name}.png is {img.size[0]} x {img.size[1]} pixels; every look must be {W} x {H}")
        pictures.append(img.convert("RGB"))
    return pictures


def shared_area():
    """Every pixel that the four looks must agree on."""
    return [(x, y) for y in range(H) for x in range(W)
            if not in_caption(x, y) and not any(inside(b, x, y) for b in RECTS)]


def check(pictures):
    """Errors (the art cannot be used) and warnings (it probably is not what was meant)."""
    px = [p.load() for p in pictures]
    errors, warnings = [], []
    area = shared_area()
    for look in (DISABLED, HOVER, PRESSED):
        differing = [(x, y) for x, y in area if to555(px[look][x, y]) != to555(px[NORMAL][x, y])]
        if differing:
            x, y = differing[0]
            errors.append(f"{LOOKS[look]}.png differs from normal.png at ({x}, {y}), outside every button, "
                          f"and at {len(differing)} pixel{'s' if len(differing) > 1 else ''} in all; the looks must be "
                          f"identical outside the nine buttons (the start-page caption, columns {CAPTION[0]}-{CAPTION[2]}, "
                          f"rows {CAPTION[1]}-{CAPTION[3]}, excepted)")
    for b, looks in SHOWN.items():
        left, top, width, height = RECTS[b]
        box = (left, top, min(left + width, W), top + height)
        for look in looks:
            same = all(to555(px[look][x, y]) == to555(px[NORMAL][x, y])
                       for y in range(box[1], box[3]) for x in range(box[0], box[2]))
            if same:
                warnings.append(f"warning: button {b} ({BUTTONS[b]['role']}) looks the same in normal.png and "
                                f"{LOOKS[look]}.png")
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


def write_atomically(path, data):
    path = Path(path)
    fd, temp = tempfile.mkstemp(dir=path.parent, prefix=path.name + ".")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def compile_sheets(source, out, preview_path=None):
    pictures = load(source)
    errors, warnings = check(pictures)
    if errors:
        raise ArtError("\n".join(errors))
    for w in warnings:
        print(w, file=sys.stderr)
    files = [bitmap_file(p) for p in pictures]
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for look, data in enumerate(files):
        write_atomically(out / f"BITMAP_{look + 1}.bmp", data)
    if preview_path:
        preview(pictures).save(preview_path)
    return warnings


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--from", dest="source", required=True, help="the folder of disabled.png, normal.png, hover.png, pressed.png")
    ap.add_argument("--out", required=True, help="where BITMAP_1.bmp .. BITMAP_4.bmp go (res/ for the program)")
    ap.add_argument("--preview", help="a picture of every button in every look")
    args = ap.parse_args(argv)
    try:
        compile_sheets(args.source, args.out, args.preview)
    except ArtError as e:
        print(f"compile_sheets: {e}", file=sys.stderr)
        return 1
    print(f"wrote {args.out}/BITMAP_1.bmp .. BITMAP_4.bmp" + (f" and {args.preview}" if args.preview else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
