"""The sheet file: a 16-bit 5-5-5 bottom-up bitmap of 460 x 289 whose bytes after the 14-byte
file header are exactly the program's bitmap resource (a BITMAPINFOHEADER, the rows, two
trailing bytes): 265,936 bytes in all."""
import struct

from menu_layout import H, W


def widen5(q):
    """A 5-bit channel as the window shows it: widened to 8 bits by repeating its top bits."""
    return (q << 3) | (q >> 2)


SHOWN_LEVELS = [widen5(q) for q in range(32)]
# The 5-bit level whose widened value is nearest to each 8-bit value (the lower one of two as near).
NEAREST = [min(range(32), key=lambda q: (abs(SHOWN_LEVELS[q] - v), q)) for v in range(256)]


def to555(rgb):
    """A pixel as the sheet holds it: each channel at the nearest of the 32 levels the window shows."""
    r, g, b = rgb[:3]
    return NEAREST[r] << 10 | NEAREST[g] << 5 | NEAREST[b]


def bitmap_file(img):
    """The sheet file of an RGB picture of the window, each channel at its nearest level."""
    from PIL import Image, ImageChops  # the kit's tools that read this module check that Pillow is there

    r, g, b = (c.point(NEAREST) for c in img.convert("RGB").transpose(Image.Transpose.FLIP_TOP_BOTTOM).split())
    # A pixel is 0RRRRRGG GGGBBBBB, low byte first; the rows are bottom-up, 920 bytes each, so unpadded.
    low = ImageChops.add(g.point([(q << 5) & 0xE0 for q in range(256)]), b)
    high = ImageChops.add(r.point([(q << 2) & 0x7C for q in range(256)]), g.point([(q >> 3) & 3 for q in range(256)]))
    image = Image.merge("LA", (low, high)).tobytes() + b"\0\0"
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 16, 0, len(image), 2834, 2834, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    return header + info + image
