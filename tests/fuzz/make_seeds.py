"""Writes the fuzz targets' seed corpora from the program's own inputs: the sheets and the icon
of res/, the window description, and registry files as the README and the registry editor give
them; and empties OUT-FOLDER/found/, where the runs under CTest put what they find, so that each
run starts from the same corpus.

    make_seeds.py OUT-FOLDER
"""
import re
import shutil
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def small_dib(width=8, height=4):
    """A tiny sheet in the resource format: 16-bit 5-5-5 rows, bottom-up, padded to 4 bytes."""
    stride = (width * 2 + 3) // 4 * 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 0, stride * height, 2835, 2835, 0, 0)
    rows = b"".join(struct.pack(f"<{width}H", *[(x * 4 + y) & 0x7FFF for x in range(width)]).ljust(stride, b"\0")
                    for y in range(height))
    return header + rows + b"\0\0"


def main():
    out = Path(sys.argv[1])
    shutil.rmtree(out / "found", ignore_errors=True)
    seeds = {"RegFile": {}, "Pictures": {}, "FormDescription": {}}
    readme = (ROOT / "README.md").read_text()
    example = re.search(r"records its folder there:\n\n```\n(.*?)```", readme, re.S).group(1)
    example = example.replace("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER")
    seeds["RegFile"]["readme.reg"] = example.encode()
    browser = ("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\r\n"
               "\"Start Page\"=\"http://www.example.com/\"\r\n@=dword:00000001\r\n\"Blob\"=hex:01,02,\\\r\n  03\r\n"
               "\"Path\"=hex(2):25,00,53,00,00,00\r\n\"List\"=hex(7):61,00,00,00\r\n")
    seeds["RegFile"]["export-utf16.reg"] = b"\xff\xfe" + browser.encode("utf-16-le")
    seeds["RegFile"]["export-utf8-bom.reg"] = b"\xef\xbb\xbf" + browser.encode()
    seeds["RegFile"]["regedit4.reg"] = browser.replace("Windows Registry Editor Version 5.00", "REGEDIT4").encode()
    # Several keys, one below another, for the lookup's one-key scanner; strings beyond ASCII.
    nested = ("; exported\n\nWindows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quorvel Games]\n"
              "\"A\"=\"1\"\n[HKEY_CURRENT_USER\\SOFTWARE\\Quorvel Games\\ORVANE]\n@=hex(2):2f,00,e9,00,00,d8,00,dc,00,00\n"
              "[hkey_current_user\\Software\\Quorvel Games\\orvane\\Sub\\]\n\"B\"=hex:01,\\\n  02\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\n@=\"x\"\n")
    seeds["RegFile"]["nested.reg"] = nested.encode()
    # Marks after the encoding's own, which the reader and the lookup must count alike.
    seeds["RegFile"]["marks-utf8.reg"] = b"\xef\xbb\xbf" * 3 + nested.encode()
    seeds["RegFile"]["marks-utf16.reg"] = b"\xff\xfe" + ("\ufeff\ufeff" + nested).encode("utf-16-le")
    # Strings as hex that are not UTF-8 once read (lone surrogates, an overlong form), a comment,
    # and a key line with many separators before its path.
    odd = ("Windows Registry Editor Version 5.00\r\n\r\n; the player's note\r\n[HKEY_CURRENT_USER\\Software\\Odd]\r\n"
           "\"Other\"=hex(1):c0,dc,80,dc,41,00,00,00\r\n\"Lone\"=hex(1):ff,dc,41,00,00,00\r\n"
           "[HKEY_CURRENT_USER" + "\\" * 40 + "Software\\Fuzz]\r\n@=\"x\"\r\n")
    seeds["RegFile"]["odd-utf16.reg"] = b"\xff\xfe" + odd.encode("utf-16-le")
    seeds["RegFile"]["odd-regedit4.reg"] = odd.replace("Windows Registry Editor Version 5.00", "REGEDIT4").encode()
    seeds["Pictures"]["MAINICON.ico"] = (ROOT / "res" / "MAINICON.ico").read_bytes()
    seeds["Pictures"]["BITMAP_2.dib"] = (ROOT / "res" / "BITMAP_2.bmp").read_bytes()[14:]
    seeds["Pictures"]["small.dib"] = small_dib()
    seeds["FormDescription"]["TFORM1.dfm"] = (ROOT / "res" / "TFORM1.dfm").read_bytes()
    for target, files in seeds.items():
        folder = out / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (folder / name).write_bytes(data)
        (out / "found" / target).mkdir(parents=True, exist_ok=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
