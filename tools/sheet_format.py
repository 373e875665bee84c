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
    pixels = img.load()
    rows = bytearray()
    for y in range(H - 1, -1, -1):
        rows += struct.pack(f"<{W}H", *(to555(pixels[x, y]) for x in range(W)))
    image = bytes(rows) + b"\0\0"
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 16, 0, len(image), 2834, 2834, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    return header + info + image
