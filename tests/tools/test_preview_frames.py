"""The sheet compiler's preview is the window: every cell of preview.png equals the button's
rectangle in a frame of the real window (headless) over the sheets compiled in the same run.

    test_preview_frames.py SHEET_FRAMES-PROGRAM
"""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
FRAMES = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else ROOT / "build" / "tests" / "sheet_frames"
sys.path.insert(0, str(ROOT / "tools"))
import compile_sheets  # noqa: E402
from menu_layout import LOOKS, RECTS, H, W  # noqa: E402

DISABLED, NORMAL, HOVER, PRESSED = range(4)
# What the window shows of each button beside Normal, by ButtonId: Play, Install and Uninstall are
# greyed by the installation, the tick box (8) is ticked and never lit.
SHOWN = {1: {DISABLED, HOVER, PRESSED}, 2: {DISABLED, HOVER, PRESSED}, 3: {DISABLED, HOVER, PRESSED},
         4: {HOVER, PRESSED}, 5: {HOVER, PRESSED}, 6: {HOVER, PRESSED}, 7: {HOVER, PRESSED}, 8: {PRESSED},
         9: {HOVER, PRESSED}}
RED = (255, 0, 0)


def paint(folder):
    """Four looks in which every button has its own colour in every look, so that a row that shows
    another button, or another look, shows another colour; and a red line on Demos' hover row 187,
    which Exit (5), above Demos, covers."""
    scene = Image.new("RGB", (W, H))
    scene.putdata([((x * 3) & 255, (y * 5) & 255, 90) for y in range(H) for x in range(W)])
    for look, name in enumerate(LOOKS):
        img = scene.copy()
        for b, (left, top, width, height) in sorted(RECTS.items()):
            img.paste((40 + 20 * b, 60 * look, 255 - 25 * b), (left, top, min(left + width, W), top + height))
        if name == "hover":  # where Exit covers Demos' bottom row
            left, _, width, _ = RECTS[5]
            img.paste(RED, (left, 187, left + width, 188))
        img.save(folder / f"{name}.png")


class PreviewIsTheWindow(unittest.TestCase):
    def test_every_cell_is_the_windows_frame(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            for name in ("art", "sheets", "frames"):
                (tmp / name).mkdir()
            paint(tmp / "art")
            compiled = subprocess.run([sys.executable, str(ROOT / "tools" / "compile_sheets.py"), "--from", str(tmp / "art"),
                                       "--out", str(tmp / "sheets"), "--preview", str(tmp / "preview.png")],
                                      capture_output=True, text=True)
            self.assertEqual(compiled.returncode, 0, compiled.stderr)
            framed = subprocess.run([str(FRAMES), str(tmp / "sheets"), str(tmp / "frames")], capture_output=True, text=True)
            self.assertEqual(framed.returncode, 0, framed.stderr)
            preview = Image.open(tmp / "preview.png").convert("RGB")
            compared = set()
            for states_file in sorted((tmp / "frames").glob("*.states")):
                states = dict(enumerate(map(int, states_file.read_text().split()), 1))
                frame = Image.open(states_file.with_suffix(".ppm")).convert("RGB")
                self.assertEqual(frame.size, (W, H))
                scenario = states_file.stem.split("-")[-2:]
                # At rest every button shows its resting look; with the pointer on a button, that
                # button shows the look the pointer gives it, the others at rest.
                buttons = RECTS if scenario[-1] == "rest" else [int(scenario[-1])]
                for b in buttons:
                    look = states[b]
                    if scenario[0] == "hover" and look != HOVER or scenario[0] == "press" and look != PRESSED:
                        continue  # a greyed button neither lights nor presses
                    left, top, width, height = RECTS[b]
                    box = (left, top, min(left + width, W), top + height)
                    x, y = compile_sheets.cell_origin(b, look)
                    cell = preview.crop((x, y, x + box[2] - box[0], y + box[3] - box[1]))
                    with self.subTest(frame=states_file.stem, button=b, look=LOOKS[look]):
                        self.assertEqual(cell.tobytes(), frame.crop(box).tobytes())
                    compared.add((b, look))
            self.assertEqual(compared, {(b, look) for b in RECTS for look in SHOWN[b] | {NORMAL}},
                             "every look the window shows is in a frame")
            # The red line under Exit is never shown: the preview shows Exit there, as the window does.
            x, y = compile_sheets.cell_origin(4, HOVER)
            demos_hover = preview.crop((x, y, x + RECTS[4][2], y + RECTS[4][3]))
            self.assertNotIn(RED, [c for _, c in demos_hover.getcolors(W * H)])


if __name__ == "__main__":
    unittest.main()
