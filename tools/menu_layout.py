"""What the tools and the end-to-end tests know of the menu, read from its own code so that it is
written once: the nine buttons with their rectangles (menu/Buttons.h), the names that the buttons
start or open (menu/Actions.h) and the default website address (CMakeLists.txt). The publisher's
kit has no sources: it carries the same facts in menu_layout.json beside this file, written by
the build (python3 tools/menu_layout.py --write FILE).
"""
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
W, H = 460, 289
DISABLED, NORMAL, HOVER, PRESSED = range(4)
LOOKS = ["disabled", "normal", "hover", "pressed"]  # by ButtonState, the index of the sheet
# The start-page caption: drawn in each sheet's look, so the sheets may differ there too.
# Columns and rows, inclusive.
CAPTION = (237, 264, 433, 282)


def _read(relative):
    return (ROOT / relative).read_text()


def _buttons():
    text = _read("menu/Buttons.h")
    rows = re.findall(r"\{(\d), Role::(\w+), \"(Image\d+)\", (\d+), (\d+), (\d+), (\d+)\}", text)
    if not rows or [int(r[0]) for r in rows] != list(range(1, len(rows) + 1)):
        raise RuntimeError("menu/Buttons.h: the button table was not found")
    return {int(i): {"role": role, "control": control, "rect": (int(l), int(t), int(w), int(h))}
            for i, role, control, l, t, w, h in rows}


def _texts():
    text = _read("menu/Actions.h")
    found = dict(re.findall(r'inline constexpr const char\* (k\w+) = "((?:[^"\\]|\\.)*)";', text))
    return {k: v.encode().decode("unicode_escape") for k, v in found.items()}


def _default_address():
    m = re.search(r'set\(ORVANE_START_PAGE "([^"]+)"', _read("CMakeLists.txt"))
    return m.group(1)


KIT_FACTS = Path(__file__).resolve().parent / "menu_layout.json"
if (ROOT / "menu" / "Buttons.h").is_file():
    BUTTONS = _buttons()   # ButtonId: {"role", "control", "rect": (left, top, width, height)}
    TEXTS = _texts()       # kInstaller: "setup.exe", kDemos: "demki\\index.chm", ...
    DEFAULT_ADDRESS = _default_address()
else:
    _facts = json.loads(KIT_FACTS.read_text())
    BUTTONS = {int(i): {**b, "rect": tuple(b["rect"])} for i, b in _facts["buttons"].items()}
    TEXTS, DEFAULT_ADDRESS = _facts["texts"], _facts["default_address"]
RECTS = {i: b["rect"] for i, b in BUTTONS.items()}


def inside(button, x, y):
    left, top, width, height = RECTS[button]
    return left <= x < left + width and top <= y < top + height


def in_caption(x, y):
    return CAPTION[0] <= x <= CAPTION[2] and CAPTION[1] <= y <= CAPTION[3]


def outside_every_button(x, y):
    return not any(inside(b, x, y) for b in RECTS)


if __name__ == "__main__" and sys.argv[1:2] == ["--write"] and len(sys.argv) == 3:
    Path(sys.argv[2]).write_text(json.dumps({"buttons": BUTTONS, "texts": TEXTS, "default_address": DEFAULT_ADDRESS},
                                            indent=1, sort_keys=True) + "\n")
