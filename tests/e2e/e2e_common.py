"""Shared pieces of the end-to-end tests: a virtual display, screenshots, the expected frame."""
import ctypes
import os
import re
import shutil
import struct
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
# The menu's layout, ButtonId: (left, top, width, height), read from its own code.
from menu_layout import BUTTONS, DISABLED, HOVER, NORMAL, PRESSED, RECTS, H, W  # noqa: E402,F401
# The resting looks: greyed where the installation rules it out, the tick box empty.
NOT_INSTALLED = {b: DISABLED if BUTTONS[b]["role"] in ("Play", "Uninstall") else NORMAL for b in RECTS}
INSTALLED = {b: DISABLED if BUTTONS[b]["role"] == "Install" else NORMAL for b in RECTS}
BACKGROUND = (150, 120)


def start_page(build):
    """The website address the build was configured with."""
    text = (Path(build) / "CMakeCache.txt").read_text()
    return re.search(r"^ORVANE_START_PAGE:STRING=(.*)$", text, re.M).group(1)


def centre(button):
    left, top, width, height = RECTS[button]
    return left + min(width, W - left) // 2, top + height // 2


def widen(v):
    return (v << 3) | (v >> 2)


def load_sheet(n):
    """A sheet as the program shows it: 5-5-5 pixels widened to 8 bits."""
    data = (ROOT / "res" / f"BITMAP_{n}.bmp").read_bytes()[14 + 40:]
    rgb = bytearray(W * H * 3)
    for y in range(H):
        row = 288 - y
        for x in range(W):
            (p,) = struct.unpack_from("<H", data, row * 920 + 2 * x)
            i = (y * W + x) * 3
            rgb[i], rgb[i + 1], rgb[i + 2] = widen((p >> 10) & 31), widen((p >> 5) & 31), widen(p & 31)
    return Image.frombytes("RGB", (W, H), bytes(rgb))


SHEETS = None


def sheets():
    global SHEETS
    if SHEETS is None:
        SHEETS = [load_sheet(n) for n in range(1, 5)]
    return SHEETS


def expected_frame(states):
    frame = sheets()[NORMAL].copy()
    for button in sorted(RECTS):
        left, top, width, height = RECTS[button]
        box = (left, top, min(left + width, W), top + height)
        frame.paste(sheets()[states[button]].crop(box), box[:2])
    return frame


def same(a, b):
    return a.size == b.size and a.tobytes() == b.tobytes()


def end(proc, grace=10):
    """Ends a helper process (a display, a window manager, a compositor): asked to end, and
    killed where it has not within grace seconds. A window manager held stopped by a test, or
    busy on a loaded machine, must not hold the test up for ever once its checks are done."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGCONT)  # a stopped process acts on no other signal
        proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def wait_until(check, timeout=8.0, what="the condition"):
    """Polls check until it gives something true. A probe that fails (a tool's non-zero exit)
    counts as "not yet": a window manager unmaps a window for a moment while it reparents it,
    and a screenshot taken then fails. The last such failure is told if time runs out."""
    end = time.time() + timeout
    failed = None
    while True:
        try:
            result = check()
        except subprocess.CalledProcessError as e:
            result, failed = None, e
        if result:
            return result
        if time.time() > end:
            said = "" if failed is None else f" (the last probe, {failed.cmd}, failed: {failed.stderr!r})"
            raise AssertionError(f"timed out waiting for {what}{said}")
        time.sleep(0.05)


class Display:
    """A virtual screen of its own, 1280 x 800 and 24 bits unless told, with no window manager."""

    def __init__(self, width=1280, height=800, depth=24):
        self.width, self.height = width, height
        r, w = os.pipe()
        # None of the test's own output: a server outliving a test that failed hard must not
        # hold CTest's pipe, which CTest reads to its end, until the test's time runs out.
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp",
                                      "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.name = ":" + f.readline().strip()
        self.env = {**os.environ, "DISPLAY": self.name}

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, check=check, capture_output=True, text=True).stdout

    def windows(self, name="^Orvane Skelmar$"):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", name, check=False)
        return [int(w) for w in out.split()]

    def screenshot(self, window):
        out = subprocess.run(["import", "-window", str(window), "png:-"], env=self.env, capture_output=True, check=True).stdout
        path = Path(tempfile.mkstemp(suffix=".png")[1])
        path.write_bytes(out)
        img = Image.open(path).convert("RGB")
        path.unlink()
        return img

    def origin(self, window):
        """Where the window's client area lies on the screen. (xdotool's geometry counts the
        frame of a reparenting window manager twice.)"""
        out = self.run("xwininfo", "-id", str(window))
        return tuple(int(re.search(rf"Absolute upper-left {axis}:\s+(-?\d+)", out).group(1)) for axis in "XY")

    def close(self):
        end(self.proc)


class WindowManager:
    """A real window manager (openbox, metacity) on a display, running once it has said so."""

    def __init__(self, display, name):
        self.name = name
        args = {"openbox": ["openbox", "--sm-disable"], "metacity": ["metacity", "--replace", "--no-composite"]}[name]
        self.proc = subprocess.Popen(args, env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self.managing(display), timeout=20, what=f"{name} to run")

    def managing(self, display):
        """The desktop's own answer: the root names a window that names itself, both set by a
        running manager of this name. A manager that has ended leaves the root's property behind,
        naming a window that is gone: a check of the root alone passes before the next one runs."""
        root = re.search(r"window id # (0x[0-9a-f]+)", display.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))
        if not root:
            return False
        check = display.run("xprop", "-id", root.group(1), "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", check=False)
        return f"window id # {root.group(1)}" in check and self.name in check.lower()

    def stop(self, display, tries=50):
        """Holds the manager stopped at a moment it holds no grab of the X server: one stopped
        within a grab (as it takes while it starts or manages a window) would hold every other
        client, the test's own tools too, until it goes on. The server's answer to another
        client while the manager stands still tells it; the answer's bound is a probe's, and a
        manager that is merely slow is let go on and stopped again."""
        probe = ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]
        for _ in range(tries):
            self.proc.send_signal(signal.SIGSTOP)
            try:
                subprocess.run(probe, env=display.env, capture_output=True, timeout=2)
                return
            except subprocess.TimeoutExpired:
                self.proc.send_signal(signal.SIGCONT)
                subprocess.run(probe, env=display.env, capture_output=True, timeout=60)  # until it lets go
        raise AssertionError(f"{self.name} held the X server each of the {tries} times it was stopped")

    def close(self):
        end(self.proc)


class XTestPointer:
    """The pointer moved and pressed through the X server's test extension alone, so that the
    server takes every step in the order sent. (xdotool moves by warping, which the server does at
    once, and presses through the test extension, whose events wait while a window manager holds
    the pointer: in a quick burst its presses land where a later warp put the pointer.)"""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.name.encode())
        assert self.dpy, "the test extension's connection"

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)

    def press(self, button=1):
        self.xtst.XTestFakeButtonEvent(self.dpy, button, 1, 0)

    def release(self, button=1):
        self.xtst.XTestFakeButtonEvent(self.dpy, button, 0, 0)

    def sync(self):
        """Waits until the server has taken every step sent so far."""
        self.x11.XSync(self.dpy, 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class MenuProcess:
    """What both programs' tests ask of a running menu: its stub log, its exit and its frame.
    A subclass sets proc, log, tmp and provides shot()."""

    timeout = 10

    def shows(self, states):
        wait_until(lambda: same(self.shot(), expected_frame(states)), timeout=self.timeout,
                   what=f"the frame of {states}")

    def entries(self):
        """The log's finished lines. A stub may be writing its line as the test reads: a line
        without its end is not yet an entry."""
        return self.log.read_text().split("\n")[:-1] if self.log.exists() else []

    def logged(self, prefix):
        return wait_until(lambda: [e for e in self.entries() if e.startswith(prefix)], timeout=self.timeout,
                          what=f"a log line {prefix!r}")

    def exit_code(self):
        return self.proc.wait(timeout=self.timeout)

    def running(self):
        time.sleep(0.4)
        return self.proc.poll() is None

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.finish()

    def finish(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
