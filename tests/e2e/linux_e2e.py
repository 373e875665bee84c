"""End-to-end tests of the Linux program: the real SDL2 window under Xvfb, driven with xdotool.

    linux_e2e.py BUILD-FOLDER CASE
"""
import ctypes
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_common import *  # noqa: E402,F401,F403
from PIL import Image  # noqa: E402

BUILD = Path(sys.argv[1]).resolve()
XDG_RECORDER = """#!/bin/sh
line="xdg-open|$PWD"; for a in "$@"; do line="$line|$a"; done
printf '%s\\n' "$line" >> "$ORVANE_STUB_LOG"
printf 'environment|%s|%s\\n' "${LC_ALL-unset}" "${DBUS_SESSION_BUS_ADDRESS-unset}" >> "$ORVANE_STUB_LOG"
"""


class Menu(MenuProcess):
    """The menu started from a fresh copy of the demo disc, with a registry folder of its own."""

    def __init__(self, display, hklm=None, hkcu=None, again=None, env=None, scale=1, pointer=(0, 0), started=None):
        """pointer: where the pointer rests on the screen when the menu starts; started: called
        with the menu once its process runs, before its window is looked for."""
        self.display = display
        if again is None:
            self.tmp = Path(tempfile.mkdtemp(prefix="orvane-e2e-"))
            self.disc = self.tmp / "disc"
            shutil.copytree(BUILD / "disc", self.disc, symlinks=True)
            self.reg = self.tmp / "registry"
            self.reg.mkdir()
        else:  # the same disc and registry as an earlier run
            self.tmp, self.disc, self.reg = again.tmp, again.disc, again.reg
        if hklm is not None:
            (self.reg / "HKEY_LOCAL_MACHINE.reg").write_text(
                "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n" + hklm + "\n")
        if hkcu is not None:
            (self.reg / "HKEY_CURRENT_USER.reg").write_text("Windows Registry Editor Version 5.00\n\n" + hkcu + "\n")
        bin_dir = self.tmp / "bin"
        bin_dir.mkdir(exist_ok=True)
        (bin_dir / "xdg-open").write_text(XDG_RECORDER)
        (bin_dir / "xdg-open").chmod(0o755)
        self.log = self.tmp / "stub.log"
        env = {**display.env, "ORVANE_REGISTRY_DIR": str(self.reg), "ORVANE_STUB_LOG": str(self.log),
               "PATH": f"{bin_dir}:{os.environ['PATH']}", **(env or {})}
        display.run("xdotool", "mousemove", str(pointer[0]), str(pointer[1]))
        self.errors = self.tmp / "menu.err"
        with open(self.errors, "wb") as err:
            self.proc = subprocess.Popen([str(self.disc / "orvane-menu")], cwd=self.disc, env=env, stderr=err)
        if started:
            started(self)
        try:
            # The error box bears the same title; the menu's window is the one of the menu's size.
            self.window = wait_until(lambda: next((w for w in display.windows() if f"Geometry: {W * scale}x{H * scale}" in
                                                   display.run("xdotool", "getwindowgeometry", str(w), check=False)), None),
                                     what="the menu window")
        except AssertionError:
            print(display.run("xwininfo", "-root", "-tree", check=False), file=sys.stderr)
            raise

    def shot(self):
        return self.display.screenshot(self.window)

    def move(self, x, y):
        self.display.run("xdotool", "mousemove", "--window", str(self.window), str(x), str(y))

    def move_screen(self, x, y):
        self.display.run("xdotool", "mousemove", str(x), str(y))

    def down(self):
        self.display.run("xdotool", "mousedown", "1")

    def up(self):
        self.display.run("xdotool", "mouseup", "1")

    def click(self, button):
        self.move(*centre(button))
        time.sleep(0.1)
        self.down()
        self.up()


def installed_value(folder):
    return '@="' + str(folder).replace("\\", "\\\\") + '"'


def case_first_frame(d):
    for hklm, states in ((None, NOT_INSTALLED), ('@="/opt/orvane"', INSTALLED)):
        with Menu(d, hklm=hklm) as m:
            m.shows(states)
            assert d.run("xdotool", "getwindowname", str(m.window)).strip() == "Orvane Skelmar"
            geometry = d.run("xdotool", "getwindowgeometry", str(m.window))
            assert "Geometry: 460x289" in geometry, geometry
            # No window manager: no frame, so the client area itself is centred.
            assert f"Position: {(d.width - 460) // 2},{(d.height - 289) // 2}" in geometry, geometry


def case_frame_centred(d):
    """Under openbox and metacity the outer frame is centred, as Windows centres the window."""
    d = Display(1280, 1024)
    try:
        for name in ("openbox", "metacity"):
            wm = WindowManager(d, name)
            try:
                with Menu(d) as m:
                    m.shows(NOT_INSTALLED)
                    seen = []

                    def frame_centred():
                        # The frame as the manager has it now, and where the client lies in it.
                        out = d.run("xprop", "-id", str(m.window), "_NET_FRAME_EXTENTS")
                        if "=" not in out:
                            return False
                        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
                        x, y = d.origin(m.window)
                        seen[:] = [(x, y), (left, right, top, bottom)]
                        return (x - left, y - top) == ((d.width - (W + left + right)) // 2, (d.height - (H + top + bottom)) // 2)

                    try:
                        wait_until(frame_centred, what=f"the frame centred under {name}")
                    except AssertionError as e:
                        raise AssertionError(f"{e}: the client at, and the frame extents, last seen: {seen}") from None
            finally:
                wm.close()
    finally:
        d.close()


def case_colour_depths(d):
    """At 15, 16 and 24 bits the menu shows its frame (to within what the depth keeps of each
    channel); at 8 and 30, where SDL draws nothing, it refuses in one line with exit code 1."""
    from PIL import ImageChops
    for depth in (15, 16, 24, 8, 30):
        screen = Display(depth=depth)
        try:
            if depth in (8, 30):
                run = subprocess.run([str(BUILD / "disc" / "orvane-menu")], cwd=BUILD / "disc", env=screen.env,
                                     capture_output=True, text=True, timeout=10)
                lines = run.stderr.strip().splitlines()
                assert run.returncode == 1, (depth, run.returncode, run.stderr)
                assert len(lines) == 1 and f"colour depth of {depth} bits" in lines[0], (depth, run.stderr)
                continue
            with Menu(screen) as m:
                wanted = expected_frame(NOT_INSTALLED)
                wait_until(lambda: max(high for _, high in ImageChops.difference(m.shot(), wanted).getextrema()) <= 8,
                           what=f"the frame at depth {depth}")
        finally:
            screen.close()


def case_wayland(d):
    """With only a Wayland display (weston, nested on the virtual X screen), the menu shows its
    frame there and a click on Exit ends it."""
    runtime = Path(tempfile.mkdtemp(prefix="orvane-wayland-"))
    runtime.chmod(0o700)
    weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--socket=orvane", "--width=1024", "--height=768",
                               "--idle-time=0"], env={**d.env, "XDG_RUNTIME_DIR": str(runtime)},
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tmp = Path(tempfile.mkdtemp(prefix="orvane-e2e-"))
    try:
        wait_until(lambda: (runtime / "orvane").exists(), timeout=20, what="weston")
        output = wait_until(lambda: next((int(line.split()[0], 16) for line in d.run("xwininfo", "-root", "-tree").splitlines()
                                          if "Weston Compositor" in line), None), what="weston's window")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update({"WAYLAND_DISPLAY": "orvane", "XDG_RUNTIME_DIR": str(runtime), "ORVANE_REGISTRY_DIR": str(tmp)})
        menu = subprocess.Popen([str(BUILD / "disc" / "orvane-menu")], cwd=BUILD / "disc", env=env,
                                stderr=subprocess.PIPE, text=True)
        # The frame somewhere on weston's screen.
        wait_until(lambda: frame_row_at(d.screenshot(output), 1), timeout=15, what="the menu's frame on weston's screen")
        pointer = XTestPointer(d)
        try:
            def move(x, y):
                pointer.move(x, y)
                pointer.sync()
            point_at_exit_until_lit(lambda: d.screenshot(output), move, 1, menu)
            pointer.press(1)
            pointer.release(1)
            pointer.sync()
        finally:
            pointer.close()
        _, errors = menu.communicate(timeout=10)
        assert menu.returncode == 0, (menu.returncode, errors)
        assert errors == "", errors
    finally:
        end(weston)
        shutil.rmtree(runtime, ignore_errors=True)
        shutil.rmtree(tmp, ignore_errors=True)


def in_blocks(shot, colour, k):
    """Whether the shot shows colour, and the box around all of it is made of k x k blocks of one
    colour each, counted from its corner: a picture enlarged pixel for pixel, not filtered."""
    mask = Image.frombytes("L", shot.size, bytes(255 if p == colour else 0 for p in shot.getdata()))
    box = mask.getbbox()
    if box is None:
        return False
    part = shot.crop(box)
    w, h = part.size
    if w % k or h % k:
        return False
    return same(part, part.resize((w // k, h // k), Image.NEAREST).resize((w, h), Image.NEAREST))


def frame_row_at(shot, k):
    """Where a shot shows the frame enlarged k times, found by its row 100: a row no pointer over
    Exit and no lit button crosses; None where it shows none."""
    row = expected_frame(NOT_INSTALLED).crop((0, 100, W, 101)).resize((W * k, 1), Image.NEAREST).tobytes()
    pixels = shot.tobytes()
    at = pixels.find(row)
    while at > 0 and at % 3 != 0:  # a match across pixels' bytes is no match
        at = pixels.find(row, at + 1)
    return None if at < 0 else ((at // 3) % shot.size[0], (at // 3) // shot.size[0] - 100 * k)


def point_at_exit_until_lit(shoot, move, k, menu):
    """Moves the pointer over Exit until the frame shows it lit; where the frame is, looked for at
    each look, as it may still move after it is first shown. The pointer moves one of the menu's
    pixels either way each time, as a hand does, so that no single movement is the test's only
    one: a movement of less than one of the window's own units (one screen pixel at scale 2 or 3)
    is no movement to the window, whose positions come in whole units. Bounded by a minute: weston
    draws in software, slow under load."""
    x, y = centre(5)
    seen, looks = [], 0

    def lit():
        nonlocal looks
        shot = shoot()
        at = frame_row_at(shot, k)
        if at is not None and at not in seen:
            seen.append(at)
        if at is not None and exit_lit(shot, *at, k):
            return at
        if at is not None:
            move(at[0] + (x + looks % 2) * k, at[1] + y * k)
        else:  # the pointer off the frame, over the panel, where it hides no row of the frame
            move(4, 4)
        looks += 1
        return None
    try:
        return wait_until(lit, timeout=60, what="Exit lit")
    except AssertionError as e:
        state = "still running" if menu.poll() is None else f"ended with {menu.returncode}"
        raise AssertionError(f"{e}, enlarged by {k}, after {looks} looks; the frame was seen at {seen or 'no place'}; "
                             f"the menu is {state}") from None


def exit_lit(shot, left, top, k):
    """Whether the frame shot at (left, top), enlarged k times, shows Exit lit by the pointer over
    its middle: told by Exit's part left of the middle, where weston draws no pointer."""
    x, y, _, height = RECTS[5]
    part = (x, y, centre(5)[0] - 1, y + height)
    want = expected_frame({**NOT_INSTALLED, 5: HOVER}).crop(part)
    got = shot.crop((left + part[0] * k, top + part[1] * k, left + part[2] * k, top + part[3] * k))
    return same(got.resize(want.size, Image.NEAREST), want) and same(got, want.resize(got.size, Image.NEAREST))


class _XImage(ctypes.Structure):
    """The head of Xlib's XImage, as far as reading its pixels needs."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def window_pixels(display, window, width, height):
    """A window's pixels straight from the X server: a few times quicker than a screenshot through
    ImageMagick for weston's large output windows, which the tests look at many times."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                              ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.name.encode())
    assert connection, "a connection to the virtual screen"
    try:
        image = x11.XGetImage(connection, window, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        assert image, "the window's pixels"
        try:
            i = image.contents
            assert i.bits_per_pixel == 32 and i.byte_order == 0, (i.bits_per_pixel, i.byte_order)
            raw = ctypes.string_at(i.data, i.bytes_per_line * i.height)
            return Image.frombuffer("RGB", (i.width, i.height), raw, "raw", "BGRX", i.bytes_per_line, 1)
        finally:
            x11.XDestroyImage(image)
    finally:
        x11.XCloseDisplay(connection)


class Weston:
    """weston nested on a virtual X screen, each output an X window of its own, drawn by the pixman
    renderer (exactly the pixels its clients give it, where their buffer's scale is the output's,
    and filtered where it is not). outputs: (logical width, height, scale) of each, left to right."""

    def __init__(self, display, outputs):
        self.display = display
        self.runtime = Path(tempfile.mkdtemp(prefix="orvane-wayland-"))
        self.runtime.chmod(0o700)
        config = self.runtime / "weston.ini"
        config.write_text("".join(f"[output]\nname=X{i + 1}\nmode={w}x{h}\nscale={s}\n" for i, (w, h, s) in enumerate(outputs)))
        self.proc = subprocess.Popen(["weston", "--backend=x11-backend.so", "--socket=orvane", "--use-pixman", "--idle-time=0",
                                      f"--output-count={len(outputs)}", f"--config={config}"],
                                     env={**display.env, "XDG_RUNTIME_DIR": str(self.runtime)},
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: (self.runtime / "orvane").exists(), timeout=20, what="weston")
            names = [f"Weston Compositor - X{i + 1}" for i in range(len(outputs))]
            tree = wait_until(lambda: (lambda t: t if all(n in t for n in names) else None)(display.run("xwininfo", "-root", "-tree")),
                              what="weston's outputs")
            self.outputs = [next(int(line.split()[0], 16) for line in tree.splitlines() if n in line) for n in names]
            self.sizes = [(w * s, h * s) for w, h, s in outputs]
            # Side by side on the X screen, so that no output's window hides another's.
            x = 0
            for window, (w, _, s) in zip(self.outputs, outputs):
                display.run("xdotool", "windowmove", str(window), str(x), "0")
                x += w * s
        except BaseException:
            self.close()
            raise
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
        self.env.update({"WAYLAND_DISPLAY": "orvane", "XDG_RUNTIME_DIR": str(self.runtime)})

    def menu(self, env=None, hklm=None):
        """The menu started on weston, with a registry folder of its own; its standard error in a file."""
        registry = Path(tempfile.mkdtemp(prefix="orvane-e2e-", dir=self.runtime))
        if hklm is not None:
            (registry / "HKEY_LOCAL_MACHINE.reg").write_text(
                "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvel Games\\orvane]\n" + hklm + "\n")
        errors = registry / "menu.err"
        with open(errors, "wb") as err:
            proc = subprocess.Popen([str(BUILD / "disc" / "orvane-menu")], cwd=BUILD / "disc",
                                    env={**self.env, "ORVANE_REGISTRY_DIR": str(registry), **(env or {})}, stderr=err)
        proc.errors = errors
        return proc

    def pointer_to(self, output, x, y):
        """Moves weston's pointer to (x, y) of an output's window (its pixels)."""
        pointer = XTestPointer(self.display)
        try:
            ox, oy = self.display.origin(self.outputs[output])
            pointer.move(ox + x, oy + y)
            pointer.sync()
        finally:
            pointer.close()

    def shot(self, output):
        return window_pixels(self.display, self.outputs[output], *self.sizes[output])

    def frame_at(self, output, k, states=NOT_INSTALLED):
        """Where the output shows the frame enlarged k times pixel for pixel, whole; None where not."""
        shot = self.shot(output)
        want = expected_frame(states).resize((W * k, H * k), Image.NEAREST)
        at = shot.tobytes().find(want.crop((0, 100 * k, W * k, 100 * k + 1)).tobytes())
        if at < 0:
            return None
        x, y = (at // 3) % shot.size[0], (at // 3) // shot.size[0] - 100 * k
        return (x, y) if same(shot.crop((x, y, x + W * k, y + H * k)), want) else None

    def close(self):
        end(self.proc)
        shutil.rmtree(self.runtime, ignore_errors=True)


def ended(proc, what):
    try:
        return proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise AssertionError(f"{what}: the menu went on running")


def case_wayland_scaled(d):
    """Under weston at scale 2 and 3 the window's buffer has the output's scale: the output shows
    the frame enlarged by 2 or 3 pixel for pixel, no filter between; a click at a button's
    enlarged place presses it."""
    screen = Display(2400, 1600)
    try:
        for scale, outputs in ((2, [(1024, 768, 2)]), (3, [(800, 520, 3)])):
            weston = Weston(screen, outputs)
            try:
                weston.pointer_to(0, 4, 4)  # over the panel: never over the window, whose art it would hide
                menu = weston.menu()
                wait_until(lambda: weston.frame_at(0, scale), timeout=15, what=f"the frame enlarged by {scale}")
                point_at_exit_until_lit(lambda: weston.shot(0), lambda x, y: weston.pointer_to(0, x, y), scale, menu)
                pointer = XTestPointer(screen)
                try:
                    pointer.press(1)
                    pointer.release(1)
                    pointer.sync()
                finally:
                    pointer.close()
                assert ended(menu, f"Exit clicked at scale {scale}") == 0, menu.errors.read_text()
                assert menu.errors.read_text() == "", menu.errors.read_text()
                # The error box too: its stop icon in blocks of the output's scale, not filtered.
                menu = weston.menu(hklm="@=dword:00000001")
                try:
                    wait_until(lambda: in_blocks(weston.shot(0), (224, 32, 32), scale), timeout=15,
                               what=f"the error box's stop icon in blocks of {scale}")
                finally:
                    menu.kill()
                    menu.wait()
            finally:
                weston.close()
    finally:
        screen.close()


def case_wayland_messages(d):
    """What the user set and what the screen shows, in the screen's pixels, each in one line: an
    ORVANE_SCALE is taken in whole multiples of the output's scale and reduced to what the output
    holds. Without a compositor (nor an X server), or without XDG_RUNTIME_DIR to find one, one line
    says so."""
    screen = Display(2400, 1600)
    try:
        weston = Weston(screen, [(1024, 768, 2)])
        try:
            weston.pointer_to(0, 4, 4)
            for own, k, says in (("6", 4, "ORVANE_SCALE=6 is reduced to 4: the window with its title bar, 2760 x 1782, "
                                          "would not fit the 2048 x 1536 pixels of its output"),
                                 ("3", 2, "ORVANE_SCALE=3 is taken as 2: its output has a scale of 2"),
                                 ("1", 2, "ORVANE_SCALE=1 is taken as 2: its output has a scale of 2"),
                                 ("4", 4, None)):
                menu = weston.menu(env={"ORVANE_SCALE": own})
                try:
                    if says is not None:
                        lines = wait_until(lambda: menu.errors.read_text().splitlines(), timeout=15, what=f"ORVANE_SCALE={own} told")
                        assert lines[0].startswith(f"orvane-menu: {says}"), lines
                    wait_until(lambda: weston.frame_at(0, k), timeout=15, what=f"ORVANE_SCALE={own}: the frame enlarged by {k}")
                    lines = menu.errors.read_text().splitlines()
                    assert len(lines) == (0 if says is None else 1), lines
                finally:
                    menu.kill()
                    menu.wait()
            base = {k: v for k, v in weston.env.items() if k not in ("WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")}
            free = next(n for n in range(90, 200) if not Path(f"/tmp/.X11-unix/X{n}").exists())
            for extra, says in (({"WAYLAND_DISPLAY": "orvane-none", "XDG_RUNTIME_DIR": str(weston.runtime)},
                                 "cannot open a window on the Wayland display orvane-none: no compositor answers there"),
                                ({"WAYLAND_DISPLAY": "orvane"},
                                 "cannot open a window on the Wayland display orvane: XDG_RUNTIME_DIR is not set"),
                                ({"WAYLAND_DISPLAY": "orvane-none", "XDG_RUNTIME_DIR": str(weston.runtime), "DISPLAY": f":{free}"},
                                 f"cannot open a window: neither the display :{free} nor the Wayland display orvane-none answers")):
                run = subprocess.run([str(BUILD / "disc" / "orvane-menu")], cwd=BUILD / "disc", env={**base, **extra},
                                     capture_output=True, text=True, timeout=10)
                assert run.returncode == 1, (extra, run.returncode, run.stderr)
                assert run.stderr.splitlines() and run.stderr.splitlines()[0].startswith(f"orvane-menu: {says}") and \
                    len(run.stderr.splitlines()) == 1, (extra, run.stderr)
        finally:
            weston.close()
    finally:
        screen.close()


def case_wayland_compositor_lost(d):
    """weston killed under the menu, also while its error box is open: the menu says so in one
    line and ends with exit code 1."""
    screen = Display(1280, 800)
    try:
        for hklm, what in ((None, "the menu"), ("@=dword:00000001", "the menu with its error box open")):
            weston = Weston(screen, [(1024, 768, 1)])
            try:
                weston.pointer_to(0, 4, 4)
                menu = weston.menu(hklm=hklm)
                if hklm is None:
                    wait_until(lambda: weston.frame_at(0, 1), timeout=15, what="the frame")
                else:  # the box's stop icon
                    wait_until(lambda: (224, 32, 32) in weston.shot(0).getdata(), timeout=15, what="the error box")
                weston.proc.kill()
                assert ended(menu, f"weston killed under {what}") == 1, menu.errors.read_text()
                lines = menu.errors.read_text().splitlines()
                assert lines == ["orvane-menu: lost the connection to the Wayland display orvane; the menu ends"], lines
            finally:
                weston.close()
    finally:
        screen.close()


def case_wayland_two_outputs(d):
    """Two outputs, at scales 1 and 2: the window takes the scale of the one it opens on (weston
    opens it under the pointer), not the largest: ORVANE_SCALE=2 is 920 x 578 screen pixels on
    either, and without it the window is the frame enlarged by the output's own scale. When the
    output goes away and weston moves the window to the other, it follows that one's scale."""
    screen = Display(4096, 1600)
    try:
        weston = Weston(screen, [(1024, 768, 1), (1024, 768, 2)])
        try:
            for output, own, k in ((0, "2", 2), (1, "2", 2), (1, None, 2), (0, None, 1)):
                weston.pointer_to(output, 4, 4)
                menu = weston.menu(env={"ORVANE_SCALE": own} if own else {})
                try:
                    wait_until(lambda: weston.frame_at(output, k), timeout=15,
                               what=f"on output {output + 1}, ORVANE_SCALE={own}: the frame enlarged by {k}")
                    assert menu.errors.read_text() == "", menu.errors.read_text()
                finally:
                    menu.kill()
                    menu.wait()
        finally:
            weston.close()
        # The output the window is on goes away, and weston puts the window on the other: it
        # takes that output's scale, and its size there (the first output wide enough that a
        # window grown where weston puts it stays whole on it).
        for opened, own in ((0, None), (0, "2"), (1, "2")):
            weston = Weston(screen, [(2048, 1200, 1), (1024, 768, 2)])
            try:
                weston.pointer_to(opened, 4, 4)
                menu = weston.menu(env={"ORVANE_SCALE": own} if own else {})
                try:
                    wait_until(lambda: weston.frame_at(opened, 2 if own else opened + 1), timeout=15,
                               what=f"the frame on output {opened + 1}")
                    subprocess.run([str(BUILD / "tools" / "xclose"), str(weston.outputs[opened])], env=screen.env, check=True)
                    other = 1 - opened
                    weston.pointer_to(other, 4, 4)
                    try:
                        wait_until(lambda: weston.frame_at(other, 2 if own else other + 1), timeout=15,
                                   what=f"ORVANE_SCALE={own}: the frame moved to output {other + 1}, enlarged by {2 if own else other + 1}")
                    except AssertionError as e:
                        seen = {k: weston.frame_at(other, k) for k in (1, 2, 3)}
                        raise AssertionError(f"{e}; frames seen there by factor: {seen}; the menu "
                                             f"{'runs' if menu.poll() is None else 'ended: ' + menu.errors.read_text()}")
                    assert menu.errors.read_text() == "", menu.errors.read_text()
                finally:
                    menu.kill()
                    menu.wait()
            finally:
                weston.close()
    finally:
        screen.close()


def case_wayland_title_bar_fit(d):
    """On a 1024 x 600 output the title bar SDL's decoration draws counts in the fit: ORVANE_SCALE=2
    (920 x 578, and the bar above) is reduced to 1, and told."""
    screen = Display(1280, 800)
    try:
        weston = Weston(screen, [(1024, 600, 1)])
        try:
            weston.pointer_to(0, 4, 4)
            menu = weston.menu(env={"ORVANE_SCALE": "2"})
            try:
                wait_until(lambda: weston.frame_at(0, 1), timeout=15, what="the frame, not enlarged")
                lines = menu.errors.read_text().splitlines()
                assert lines == ["orvane-menu: ORVANE_SCALE=2 is reduced to 1: the window with its title bar, 920 x 602, "
                                 "would not fit the 1024 x 600 pixels of its output"], lines
            finally:
                menu.kill()
                menu.wait()
        finally:
            weston.close()
    finally:
        screen.close()


def sway_user():
    """Who runs sway, which refuses root: the tests' other user (made once) when we are root."""
    import pwd
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam("orvane-other")
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", "orvane-other"],
                       capture_output=True)  # another test may make it at the same moment
        return pwd.getpwnam("orvane-other")


def case_wayland_tiling(d):
    """Under sway, a tiling compositor, the window is fixed-size, so sway floats it instead of
    stretching it over a tile: it stays 460 x 289 times its factor, on outputs at scale 1 and 2."""
    import json
    user = sway_user()
    for scale, own, k in ((1, None, 1), (1, "2", 2), (2, None, 2)):
        runtime = Path(tempfile.mkdtemp(prefix="orvane-sway-"))
        runtime.chmod(0o700)
        config = runtime / "config"
        config.write_text(f"output HEADLESS-1 resolution 1920x1080 scale {scale}\n")
        if user:
            os.chown(runtime, user.pw_uid, user.pw_gid)
        env = {"PATH": os.environ["PATH"], "HOME": str(runtime), "XDG_RUNTIME_DIR": str(runtime), "WLR_BACKENDS": "headless",
               "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        as_user = {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []} if user else {}
        sway = subprocess.Popen(["sway", "-c", str(config)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **as_user)
        try:
            ipc = wait_until(lambda: next(iter(runtime.glob("sway-ipc.*.sock")), None), timeout=20, what="sway")
            socket = wait_until(lambda: next((p.name for p in runtime.glob("wayland-*") if not p.name.endswith(".lock")), None),
                                what="sway's Wayland socket")
            menu_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
            menu_env.update({"WAYLAND_DISPLAY": socket, "XDG_RUNTIME_DIR": str(runtime), "ORVANE_REGISTRY_DIR": str(runtime)})
            if own:
                menu_env["ORVANE_SCALE"] = own
            menu = subprocess.Popen([str(BUILD / "disc" / "orvane-menu")], cwd=BUILD / "disc", env=menu_env,
                                    stderr=subprocess.PIPE, text=True)
            try:
                def ours():
                    tree = json.loads(subprocess.run(["swaymsg", "-s", str(ipc), "-t", "get_tree"], capture_output=True,
                                                     text=True, check=True).stdout)
                    found, nodes = None, [tree]
                    while nodes and not found:
                        node = nodes.pop()
                        found = node if node.get("app_id") == "orvane-menu" else None
                        nodes += node.get("nodes", []) + node.get("floating_nodes", [])
                    return found
                where = f"sway at scale {scale}, ORVANE_SCALE={own}"
                node = wait_until(ours, timeout=15, what=f"the menu's window under {where}")
                size = lambda n: (n["window_rect"]["width"] * scale, n["window_rect"]["height"] * scale)
                # Floating from the start (sway decides when it first maps the window), then of its size.
                assert node["type"] == "floating_con", (where, node["type"], node["window_rect"])
                wait_until(lambda: (lambda n: n["type"] == "floating_con" and size(n) == (W * k, H * k))(ours()),
                           what=f"the window {W * k} x {H * k}, floating, under {where}")
            finally:
                menu.kill()
                menu.wait()
        finally:
            end(sway)
            shutil.rmtree(runtime, ignore_errors=True)


def case_high_dpi(d):
    """With Xft.dpi at 192 the window and the error box are twice the size, the frame enlarged
    pixel for pixel, and a click at a button's enlarged position presses that button; our own
    setting overrides the desktop's."""
    subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 192\n", text=True, env=d.env, check=True)
    with Menu(d, scale=2) as m:
        wait_until(lambda: same(m.shot().resize((W, H), Image.NEAREST), expected_frame(NOT_INSTALLED)), what="the frame, enlarged")
        shot = m.shot()
        assert all(shot.getpixel((2 * x, 2 * y)) == shot.getpixel((2 * x + 1, 2 * y + 1)) for x in range(0, W, 7) for y in range(0, H, 5)), \
            "not enlarged pixel for pixel"
        x, y = centre(4)
        m.move(2 * x, 2 * y)
        m.down()
        big = expected_frame({**NOT_INSTALLED, 4: PRESSED})
        wait_until(lambda: same(m.shot().resize((W, H), Image.NEAREST), big), what="Demos pressed")
        m.up()
        assert m.logged("xdg-open|")[0].endswith("/disc/demki/index.chm"), m.entries()
    with Menu(d, hklm="@=dword:00000001", scale=2) as m:
        box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
        size = d.run("xdotool", "getwindowgeometry", str(box)).split("Geometry: ")[1].split()[0]
        assert int(size.split("x")[0]) >= 2 * 220 and int(size.split("x")[1]) >= 2 * 112, size
    with Menu(d, env={"ORVANE_SCALE": "1"}) as m:
        m.shows(NOT_INSTALLED)


def case_closing(d):
    with Menu(d) as m:
        m.shows(NOT_INSTALLED)
        subprocess.run([str(BUILD / "tools" / "xclose"), str(m.window)], env=d.env, check=True)
        assert m.exit_code() == 0


def case_pointer_looks(d):
    with Menu(d, hklm='@="/opt/orvane"') as m:
        m.shows(INSTALLED)
        m.move(*centre(1))
        m.shows({**INSTALLED, 1: HOVER})
        m.move(*centre(2))  # straight onto Install, greyed once installed: the highlight leaves Play
        m.shows(INSTALLED)
        m.move(*centre(4))
        m.shows({**INSTALLED, 4: HOVER})
        m.down()
        m.shows({**INSTALLED, 4: PRESSED})
        m.move(*centre(5))
        m.move_screen(5, 5)  # dragged out of the window: still pressed, nothing else lit
        time.sleep(0.2)
        m.shows({**INSTALLED, 4: PRESSED})
        m.up()  # released outside the window: the help file still opens
        assert m.logged("xdg-open|")[0].endswith("/disc/demki/index.chm"), m.entries()
        m.shows(INSTALLED)
        m.move(*centre(6))
        m.shows({**INSTALLED, 6: HOVER})
        m.move(*BACKGROUND)
        m.shows(INSTALLED)
        assert m.running()


def case_ending_actions(d):
    with Menu(d) as m:
        m.shows(NOT_INSTALLED)
        m.click(5)
        assert m.exit_code() == 0

    with Menu(d) as m:
        m.shows(NOT_INSTALLED)
        m.click(2)
        assert m.exit_code() == 0
        assert m.logged("setup.exe|") == [f"setup.exe|{m.disc}"], m.entries()
        # The demo installer did its work: the game is recorded in the menu's registry.
        wait_until(lambda: "orvane]\n@=" in (m.reg / "HKEY_LOCAL_MACHINE.reg").read_text()
                   if (m.reg / "HKEY_LOCAL_MACHINE.reg").exists() else False, what="the installation")

    game = Path(tempfile.mkdtemp(prefix="orvane-game-"))
    try:
        with Menu(d, hklm=installed_value(game)) as m:
            shutil.copy(m.disc / "game" / "orvane.exe", game / "orvane.exe")
            m.shows(INSTALLED)
            m.click(1)
            assert m.exit_code() == 1
            assert m.logged("orvane.exe|") == [f"orvane.exe|{game}|-dev:hal"], m.entries()
    finally:
        shutil.rmtree(game)


def case_demo_disc(d):
    """The demo disc as a player uses it: Install, then the menu again, then Play."""
    with Menu(d) as first:
        first.shows(NOT_INSTALLED)
        first.click(2)
        assert first.exit_code() == 0
        wait_until(lambda: (first.disc.parent / "demo-install" / "Orvane" / "orvane.exe").exists(), what="the installation")
        second = Menu(d, again=first)
        second.shows(INSTALLED)
        second.click(1)
        assert second.exit_code() == 1
        installed_dir = first.disc.parent / "demo-install" / "Orvane"
        assert second.logged("orvane.exe|") == [f"orvane.exe|{installed_dir}|-dev:hal"], second.entries()


def case_opening_actions(d):
    with Menu(d) as m:
        m.shows(NOT_INSTALLED)
        m.click(4)
        m.click(9)
        m.click(6)
        opened = m.logged("xdg-open|")
        wait_until(lambda: len(m.logged("xdg-open|")) == 2, what="two documents")
        assert m.logged("xdg-open|") == [f"xdg-open|{m.disc}|{m.disc}/demki/index.chm",
                                         f"xdg-open|{m.disc}|{m.disc}/Art Book.pdf"], opened
        assert m.logged("Kestlow.exe|") == [f"Kestlow.exe|{m.disc}/catalog cd"], m.entries()
        # What the menu changes for its own start-up, started programs never see.
        given = f"environment|{os.environ.get('LC_ALL', 'unset')}|{os.environ.get('DBUS_SESSION_BUS_ADDRESS', 'unset')}"
        assert set(m.logged("environment|")) == {given}, m.entries()
        assert m.running()
        m.move(*BACKGROUND)
        m.shows(NOT_INSTALLED)


def case_website(d):
    with Menu(d, hkcu="[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\n\"Other\"=\"kept\"") as m:
        m.shows(NOT_INSTALLED)
        m.click(8)
        m.shows({**NOT_INSTALLED, 8: PRESSED})
        m.click(7)
        assert m.logged("xdg-open|") == [f"xdg-open|{m.disc}|{m.disc}/ironmoss.url"], m.entries()
        text = (m.reg / "HKEY_CURRENT_USER.reg").read_text()
        assert f'"Start Page"="{start_page(BUILD)}"' in text, text
        assert '"Other"="kept"' in text, text
        assert m.running()


def case_error_box(d):
    with Menu(d, hklm="@=dword:00000001") as m:
        box = wait_until(lambda: [w for w in d.windows() if w != m.window], what="the error box")[0]
        shot = d.screenshot(box)
        assert any(p == (224, 32, 32) for p in shot.getdata()), "the stop icon"
        assert m.running()
        # Closed from the keyboard, with the pointer away from the menu: a movement over the
        # background would run the failing refresh again and bring up a new box.
        d.run("xdotool", "windowfocus", "--sync", str(box))
        d.run("xdotool", "key", "Escape")
        wait_until(lambda: d.windows() == [m.window], what="the error box to close")
        assert m.running(), m.errors.read_text()
        # The refresh failed, so every button is still unpainted: the window shows its background.
        wait_until(lambda: same(m.shot(), sheets()[NORMAL]), what="the background")
        # Closed with its OK button: the pointer then rests on the menu's background, the failing
        # refresh runs again and the box comes back, as at every movement over the background.
        m.move(*BACKGROUND)
        box = wait_until(lambda: [w for w in d.windows() if w != m.window], what="the error box again")[0]
        geometry = d.run("xdotool", "getwindowgeometry", str(box)).split("Geometry: ")[1].split()[0]
        width, height = (int(v) for v in geometry.split("x"))
        d.run("xdotool", "mousemove", "--window", str(box), str(width // 2), str(height - 27))
        d.run("xdotool", "click", "1")
        wait_until(lambda: box not in d.windows(), what="the error box to close")
        # The pointer rests on the background where the box was: as on Windows, that counts as
        # a movement there, and the box comes back once more. Moved away and closed, it stays away.
        box = wait_until(lambda: [w for w in d.windows() if w != m.window], what="the error box again")[0]
        m.move_screen(0, 0)
        d.run("xdotool", "windowfocus", "--sync", str(box))
        d.run("xdotool", "key", "Escape")
        wait_until(lambda: box not in d.windows(), what="the error box to close")
        time.sleep(1.5)
        assert d.windows() == [m.window], "an error box came back without a movement over the background"
        assert m.running(), m.errors.read_text()
        subprocess.run([str(BUILD / "tools" / "xclose"), str(m.window)], env=d.env, check=True)
        code = m.exit_code()
        assert code == 0, f"exit code {code}: {m.errors.read_text()}"


def point_off_the_buttons(rng):
    """A point of the background, two pixels clear of every button."""
    while True:
        x, y = rng.randrange(W), rng.randrange(H)
        if all(not (l - 2 <= x < l + w + 2 and t - 2 <= y < t + h + 2) for l, t, w, h in RECTS.values()):
            return x, y


def case_burst_of_events(d):
    """A burst of drags started on the background, sweeping over every button and out of the window,
    all queued before the menu reads any of them (it is stopped meanwhile): nothing starts, nothing
    closes. No window manager runs: while one holds the pointer in a synchronous grab (openbox
    does, for every click, to focus and raise), the X server takes the test extension's presses
    at wherever the pointer has got to by then, and reports presses nobody made."""
    pointer = XTestPointer(d)
    try:
        with Menu(d) as m:
            m.shows(NOT_INSTALLED)
            ox, oy = d.origin(m.window)
            rng = random.Random(19)
            anywhere = [centre(b) for b in RECTS] + [(-30, 100), (W + 40, 262), (200, H + 30), (100, -10)]
            os.kill(m.proc.pid, signal.SIGSTOP)
            try:
                for _ in range(40):
                    x, y = point_off_the_buttons(rng)
                    pointer.move(ox + x, oy + y)
                    pointer.press(1)
                    for x, y in rng.sample(anywhere, 5):
                        pointer.move(ox + x, oy + y)
                    pointer.release(1)
                pointer.sync()
            finally:
                os.kill(m.proc.pid, signal.SIGCONT)
            pointer.move(ox + BACKGROUND[0], oy + BACKGROUND[1])
            pointer.sync()
            m.shows(NOT_INSTALLED)
            assert m.entries() == [], m.entries()
            assert m.running(), m.errors.read_text()
    finally:
        pointer.close()


def case_release_outside_past_the_tick_box(d):
    """A right press on the tick box let go outside the window, to the right of the box: the
    release is outside, where nothing receives it (SDL reported it where the pointer left the
    window, on the tick box's last column, which ticked the box)."""
    pointer = XTestPointer(d)
    try:
        with Menu(d) as m:
            m.shows(NOT_INSTALLED)
            ox, oy = d.origin(m.window)
            tick = centre(8)
            pointer.move(ox + tick[0], oy + tick[1])
            pointer.press(3)
            for x in (W - 3, W + 10, W + 60):
                pointer.move(ox + x, oy + tick[1])
            pointer.release(3)
            pointer.move(ox + BACKGROUND[0], oy + BACKGROUND[1])
            pointer.sync()
            m.shows(NOT_INSTALLED)
            assert m.running(), m.errors.read_text()
    finally:
        pointer.close()


def other_windows(d, m):
    return [w for w in d.windows() if w != m.window]


def case_error_box_closed_by_its_close_box(d):
    """The box closed the way a window manager's close button does: the menu follows the pointer
    again, and a box shown with the pointer away from the menu stays away once closed."""
    with Menu(d, hkcu="") as m:  # no browser key: a ticked Website fails to write
        m.shows(NOT_INSTALLED)
        m.click(8)
        m.click(7)
        box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
        subprocess.run([str(BUILD / "tools" / "xclose"), str(box)], env=d.env, check=True)
        wait_until(lambda: box not in d.windows(), what="the error box to close")
        m.move_screen(d.width - 5, d.height - 5)
        time.sleep(0.2)
        m.move(*BACKGROUND)  # back over the background: the refresh takes back the press
        m.shows({**NOT_INSTALLED, 8: PRESSED})
        m.move(*centre(4))
        m.shows({**NOT_INSTALLED, 8: PRESSED, 4: HOVER})

    with Menu(d, hklm="@=dword:00000001") as m:
        m.move_screen(d.width - 5, d.height - 5)
        for close in ("close box", "Escape"):
            box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
            if close == "Escape":
                d.run("xdotool", "windowfocus", "--sync", str(box))
                d.run("xdotool", "key", "Escape")
            else:
                subprocess.run([str(BUILD / "tools" / "xclose"), str(box)], env=d.env, check=True)
            wait_until(lambda: box not in d.windows(), what="the error box to close")
            time.sleep(1.5)
            assert not other_windows(d, m), f"closed by its {close}, the box came back without any input"
            m.move(*BACKGROUND)  # the one thing that runs the failing refresh again
            # The box back before the pointer leaves: a menu that takes the movement late takes it
            # where the pointer is then, away from the menu, and rightly shows nothing.
            wait_until(lambda: other_windows(d, m), what=f"the error box back at a movement over the background ({close})")
            m.move_screen(d.width - 5, d.height - 5)
        assert m.running(), m.errors.read_text()


def case_error_box_ok_clicked_away_from_the_menu(d):
    """Under a window manager: the box moved away from the menu and closed with its OK button, the
    pointer then further away: the box comes back only at a movement over the background."""
    wm = WindowManager(d, "openbox")
    pointer = XTestPointer(d)
    try:
        # Every other button is unpainted and shows the background through it.
        lit = sheets()[NORMAL].copy()
        left, top, width, height = RECTS[4]
        lit.paste(sheets()[HOVER].crop((left, top, left + width, top + height)), (left, top))
        with Menu(d, hklm="@=dword:00000001") as m:
            box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
            d.run("xdotool", "windowmove", "--sync", str(box), "20", "20")
            ox, oy = d.origin(box)
            width, height = (int(v) for v in d.run("xdotool", "getwindowgeometry", str(box)).split("Geometry: ")[1].split()[0].split("x"))
            pointer.move(ox + width // 2, oy + height - 27)
            pointer.press(1)
            pointer.release(1)
            pointer.sync()
            # Moved away once the box has closed: the window manager holds the pointer for each
            # click, and a move sent meanwhile could carry the release away from OK.
            wait_until(lambda: box not in d.windows(), what="the error box to close")
            pointer.move(5, d.height - 5)
            # Onto Demos, unpainted since the refresh failed: it lights up once the menu has
            # taken every event before, which a box back on the screen would stop.
            mx, my = d.origin(m.window)
            pointer.move(mx + centre(4)[0], my + centre(4)[1])
            pointer.sync()
            wait_until(lambda: same(m.shot(), lit) or other_windows(d, m), what="Demos lit or a box")
            assert not other_windows(d, m), "the box came back with no movement over the background"
            pointer.move(mx + BACKGROUND[0], my + BACKGROUND[1])  # the one thing that brings it back
            pointer.sync()
            wait_until(lambda: other_windows(d, m), what="the error box again")
            assert m.running(), m.errors.read_text()
    finally:
        pointer.close()
        wm.close()


def font_config(folder, fonts):
    """A fontconfig set-up whose only fonts are the given files, copied into folder."""
    (folder / "fonts").mkdir(parents=True)
    for font in fonts:
        shutil.copy(font, folder / "fonts" / ("face" + Path(font).suffix))
    (folder / "fonts.conf").write_text(f"<?xml version=\"1.0\"?>\n<fontconfig><dir>{folder}/fonts</dir>"
                                       f"<cachedir>{folder}/cache</cachedir></fontconfig>\n")
    return {"FONTCONFIG_FILE": str(folder / "fonts.conf")}


def box_picture(d, env):
    with Menu(d, hklm="@=dword:00000001", env=env) as m:
        box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
        return wait_until(lambda: (lambda shot: shot if any(p == (224, 32, 32) for p in shot.getdata()) else None)(d.screenshot(box)),
                          what="the box drawn")


def case_error_box_font_from_fontconfig(d):
    """The box's font is the one the desktop's font lookup names, wherever it lies."""
    tmp = Path(tempfile.mkdtemp(prefix="orvane-fonts-"))
    try:
        usual = box_picture(d, font_config(tmp / "usual", ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]))
        other = box_picture(d, font_config(tmp / "other", ["/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"]))
        assert not same(usual, other), "the box did not take the font fontconfig names"
    finally:
        shutil.rmtree(tmp)


def case_error_box_without_a_font(d):
    """With no font at all the box still shows its stop icon and OK, takes the menu's input
    while it shows, and SIGTERM ends the menu then."""
    tmp = Path(tempfile.mkdtemp(prefix="orvane-fonts-"))
    pointer = XTestPointer(d)
    try:
        env = font_config(tmp, [])
        with Menu(d, hklm="@=dword:00000001", env=env) as m:
            box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
            wait_until(lambda: any(p == (224, 32, 32) for p in d.screenshot(box).getdata()), what="the stop icon")
            wait_until(lambda: "Invalid data type for ''" in m.errors.read_text(), what="the message on standard error")
            # Clicks on Exit and on the tick box, where the box does not cover them, then OK.
            mx, my = d.origin(m.window)
            for x, y in ((370, 212), (448, 268)):
                pointer.move(mx + x, my + y)
                pointer.press(1)
                pointer.release(1)
            pointer.sync()
            d.run("xdotool", "windowfocus", "--sync", str(box))
            d.run("xdotool", "key", "Escape")
            wait_until(lambda: box not in d.windows(), what="the error box to close")
            pointer.move(mx + centre(4)[0], my + centre(4)[1])
            pointer.sync()
            lit = sheets()[NORMAL].copy()
            left, top, width, height = RECTS[4]
            lit.paste(sheets()[HOVER].crop((left, top, left + width, top + height)), (left, top))
            wait_until(lambda: same(m.shot(), lit), what="Demos lit, the tick box still empty")
            assert m.running(), m.errors.read_text()

        with Menu(d, hklm="@=dword:00000001", env=env) as m:
            wait_until(lambda: other_windows(d, m), what="the error box")
            m.proc.terminate()
            assert m.exit_code() == 0, m.errors.read_text()
    finally:
        pointer.close()
        shutil.rmtree(tmp)


def case_error_box_closed_away_from_a_menu_opened_under_the_pointer(d):
    """The activation's box moved off the menu and closed with its OK, the pointer then away from
    the menu: whether the menu opened under the pointer (the pointer's earlier movements over it
    wait for the activation) or away from it, no box comes back until the pointer moves over the
    background again. Without and with a window manager. The box has no font, so each box
    also says its message on standard error: one line a box."""
    message = "Invalid data type for ''"
    tmp = Path(tempfile.mkdtemp(prefix="orvane-fonts-"))
    pointer = XTestPointer(d)
    try:
        env = font_config(tmp, [])
        for manager in (None, "openbox"):
            wm = WindowManager(d, manager) if manager else None
            try:
                for start in ("under the pointer", "away from the pointer"):
                    at = (d.width // 2, d.height // 2) if start == "under the pointer" else (0, 0)
                    with Menu(d, hklm="@=dword:00000001", env=env, pointer=at) as m:
                        trace = f"{manager or 'no window manager'}, the menu opened {start}"
                        boxes = lambda: m.errors.read_text().count(message)  # noqa: E731
                        box = wait_until(lambda: other_windows(d, m), what=f"the error box ({trace})")[0]
                        wait_until(lambda: boxes() == 1, what=f"the message on standard error ({trace})")
                        mx, my = d.origin(m.window)
                        if start == "under the pointer":
                            x, y = at[0] - mx, at[1] - my
                            assert 0 <= x < W and 0 <= y < H and not any(l <= x < l + w and t <= y < t + h for l, t, w, h in RECTS.values()), \
                                f"{trace}: the pointer at {x},{y} of the menu is not over its background"
                        d.run("xdotool", "windowmove", "--sync", str(box), "0", "0")
                        bx, by = wait_until(lambda: (lambda o: o if o[0] < 50 and o[1] < 50 else None)(d.origin(box)),
                                            what=f"the box moved ({trace})")
                        size = d.run("xdotool", "getwindowgeometry", str(box)).split("Geometry: ")[1].split()[0]
                        width, height = (int(v) for v in size.split("x"))
                        assert bx + width < mx or by + height < my, f"{trace}: the box still covers the menu"
                        pointer.move(bx + width // 2, by + height - 27)  # on OK
                        pointer.press(1)
                        pointer.release(1)
                        pointer.sync()
                        wait_until(lambda: box not in d.windows(), what=f"the box to close ({trace})")
                        pointer.move(0, 0)
                        pointer.sync()
                        # The one place a bounded wait is the point: nothing must happen.
                        end = time.time() + 2
                        while time.time() < end:
                            assert not other_windows(d, m) and boxes() == 1, \
                                f"{trace}: the box came back with no movement over the menu ({m.errors.read_text()!r})"
                            time.sleep(0.05)
                        pointer.move(mx + BACKGROUND[0], my + BACKGROUND[1])  # the one thing that brings it back
                        pointer.sync()
                        wait_until(lambda: other_windows(d, m), what=f"the error box again ({trace})")
                        wait_until(lambda: boxes() == 2, what=f"its message again ({trace})")
                        assert m.running(), m.errors.read_text()
            finally:
                if wm:
                    wm.close()
    finally:
        pointer.close()
        shutil.rmtree(tmp)


def outer_frame(d, window):
    """Where a window's frame lies on the screen: left, top, width, height."""
    extents = d.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
    left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(",")) if "=" in extents else (0, 0, 0, 0)
    x, y = d.origin(window)
    width, height = (int(v) for v in d.run("xdotool", "getwindowgeometry", str(window)).split("Geometry: ")[1].split()[0].split("x"))
    return x - left, y - top, width + left + right, height + top + bottom


def case_error_box_is_a_modal_dialog(d):
    """Under openbox the box is a modal dialog of the menu, with no minimise of its own."""
    wm = WindowManager(d, "openbox")
    try:
        with Menu(d, hklm="@=dword:00000001") as m:
            box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
            props = wait_until(lambda: (lambda p: p if "_NET_WM_ALLOWED_ACTIONS" in p else None)(d.run("xprop", "-id", str(box), check=False)),
                               what="the box's properties")
            assert "_NET_WM_WINDOW_TYPE_DIALOG" in props, props
            assert "_NET_WM_STATE_MODAL" in props, props
            assert f"WM_TRANSIENT_FOR(WINDOW): window id # {hex(m.window)}" in props, props
            assert "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24," in props, props  # functions: move and close only
            # Its frame centred on the menu's frame, as without a window manager the box is on the menu.
            menu_outer, box_outer = outer_frame(d, m.window), outer_frame(d, box)
            wanted = tuple(menu_outer[i] + (menu_outer[i + 2] - box_outer[i + 2]) // 2 for i in (0, 1))
            wait_until(lambda: outer_frame(d, box)[:2] == wanted,
                       what=f"the box's frame at {wanted}, centred on the menu's {menu_outer} (it is at {outer_frame(d, box)})")
            # Asked to minimise it anyway (openbox keeps the action for every window), the box
            # goes only with its menu, and comes back with it: the menu is never left without it.
            d.run("xdotool", "windowminimize", "--sync", str(box))
            wait_until(lambda: "IsUnMapped" in d.run("xwininfo", "-id", str(m.window)), what="the menu minimised with its box")
            d.run("xdotool", "windowactivate", str(m.window))  # as its task bar entry does
            wait_until(lambda: all("IsViewable" in d.run("xwininfo", "-id", str(w)) for w in (m.window, box)),
                       what="the menu back, with its box")
            assert m.running(), m.errors.read_text()
    finally:
        wm.close()


def case_display_lost(d):
    with Menu(d) as m:
        m.shows(NOT_INSTALLED)
        d.close()
        try:
            code = m.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise AssertionError("the menu went on running without its display")
        assert code != 0, code
        assert f"lost the connection to the display {d.name}" in m.errors.read_text(), m.errors.read_text()


def case_window_destroyed(d):
    """Another program destroys the menu's window: the menu says so and ends with exit code 1."""
    with Menu(d) as m:
        m.shows(NOT_INSTALLED)
        d.run("xdotool", "windowclose", str(m.window))
        try:
            code = m.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise AssertionError("the menu went on running without its window")
        assert code == 1, code
        assert "window was destroyed by another program" in m.errors.read_text(), m.errors.read_text()


def ended_within(m, what):
    """Waits for the menu to end; says how long it took, as the end is meant to come at once."""
    start = time.monotonic()
    try:
        code = m.proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{what}: the menu went on running")
    print(f"{what}: ended in {time.monotonic() - start:.2f} s")
    return code


def case_destroyed_with_a_box_open(d):
    """With no window manager and under openbox (there also at scale 2): the menu's window
    destroyed while an error box is open ends the menu with its message and exit code 1; the box
    destroyed instead counts as closed, and the menu carries on working."""
    for wm_name, scale in ((None, 1), ("openbox", 1), ("openbox", 2)):
        wm = WindowManager(d, wm_name) if wm_name else None
        if scale > 1:
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {96 * scale}\n", text=True, env=d.env, check=True)
        try:
            where = f"under {wm_name or 'no window manager'} at scale {scale}"
            with Menu(d, hklm="@=dword:00000001", scale=scale) as m:
                box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
                d.run("xdotool", "windowclose", str(m.window))
                assert ended_within(m, f"the menu's window destroyed {where}") == 1, m.errors.read_text()
                assert "window was destroyed by another program" in m.errors.read_text(), m.errors.read_text()

            with Menu(d, hkcu="", scale=scale) as m:  # no browser key: a ticked Website fails to write
                frame = lambda states: wait_until(lambda: same(m.shot().resize((W, H), Image.NEAREST), expected_frame(states)),
                                                  what=f"the frame of {states} {where}")
                at = lambda button: m.move(*(v * scale for v in centre(button)))
                frame(NOT_INSTALLED)
                at(8)
                m.down()
                m.up()
                frame({**NOT_INSTALLED, 8: PRESSED})
                at(7)
                frame({**NOT_INSTALLED, 8: PRESSED, 7: HOVER})
                m.down()
                m.up()
                box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
                d.run("xdotool", "windowclose", str(box))
                wait_until(lambda: box not in d.windows(), what=f"the error box destroyed {where}")
                m.move(*(v * scale for v in BACKGROUND))  # the refresh takes back Website's press
                frame({**NOT_INSTALLED, 8: PRESSED})
                at(4)
                frame({**NOT_INSTALLED, 8: PRESSED, 4: HOVER})
                at(5)
                frame({**NOT_INSTALLED, 8: PRESSED, 5: HOVER})
                m.down()
                m.up()
                assert ended_within(m, f"Exit clicked after the box was destroyed {where}") == 0, m.errors.read_text()
        finally:
            if wm:
                wm.close()
            if scale > 1:
                subprocess.run(["xrdb", "-remove"], env=d.env, check=True)


def case_error_box_ok_needs_its_press(d):
    """A press on the box away from OK, let go on OK, does not close the box; a press and a
    release on OK do."""
    pointer = XTestPointer(d)
    try:
        with Menu(d, hklm="@=dword:00000001") as m:
            box = wait_until(lambda: other_windows(d, m), what="the error box")[0]
            pressed_ok = lambda: any(p == (216, 216, 216) for p in d.screenshot(box).getdata())
            wait_until(lambda: any(p == (224, 32, 32) for p in d.screenshot(box).getdata()), what="the box drawn")
            bx, by = d.origin(box)
            width, height = (int(v) for v in d.run("xdotool", "getwindowgeometry", str(box)).split("Geometry: ")[1].split()[0].split("x"))
            ok = (bx + width // 2, by + height - 27)
            pointer.move(bx + 8, by + 8)
            pointer.press(1)
            pointer.move(*ok)
            pointer.release(1)
            # Then a press on OK, which the box shows pressed: by then it has taken the release.
            pointer.press(1)
            pointer.sync()
            wait_until(lambda: box not in d.windows() or pressed_ok(), what="OK pressed, or the box gone")
            assert box in d.windows(), "a release on OK closed the box without a press on OK"
            pointer.release(1)
            pointer.sync()
            wait_until(lambda: box not in d.windows(), what="the error box closed by OK")
            assert m.running(), m.errors.read_text()
    finally:
        pointer.close()


def case_small_screens(d):
    """On 640 x 480 (no window manager) and 800 x 600 (openbox), with GDK_SCALE=2, the window keeps
    its 460 x 289 pixels, wholly on the screen, and every button answers the pointer; an
    ORVANE_SCALE that does not fit is reduced, and a malformed one passed over, each told in one line."""
    for width, height, wm_name in ((640, 480, None), (800, 600, "openbox")):
        screen = Display(width, height)
        wm = WindowManager(screen, wm_name) if wm_name else None
        try:
            with Menu(screen, env={"GDK_SCALE": "2"}) as m:
                m.shows(NOT_INSTALLED)
                x, y = screen.origin(m.window)
                assert x >= 0 and y >= 0 and x + W <= width and y + H <= height, (width, height, x, y)
                for button in sorted(RECTS):
                    if NOT_INSTALLED[button] != DISABLED and button != 8:  # the tick box does not light up
                        m.move(*centre(button))
                        m.shows({**NOT_INSTALLED, button: HOVER})
                m.move(*BACKGROUND)  # the tick box leaves the last button lit
                m.shows(NOT_INSTALLED)
                m.click(8)
                m.shows({**NOT_INSTALLED, 8: PRESSED})
                m.click(4)
                assert m.logged("xdg-open|")[0].endswith("/disc/demki/index.chm"), m.entries()
                m.click(5)
                assert m.exit_code() == 0
                assert m.errors.read_text() == "", m.errors.read_text()
            for own, says in (("2", "ORVANE_SCALE=2 is reduced to 1"), ("0x2", 'ORVANE_SCALE="0x2" is not a whole number')):
                with Menu(screen, env={"ORVANE_SCALE": own}) as m:
                    m.shows(NOT_INSTALLED)
                    lines = m.errors.read_text().splitlines()
                    assert len(lines) == 1 and lines[0].startswith(f"orvane-menu: {says}"), lines
        finally:
            if wm:
                wm.close()
            screen.close()


class NestedDisplay(Display):
    """A Xephyr server shown in display d, whose screens are joined as Xinerama heads with no
    RandR monitors for them, as Xorg with several screens joined has. screens: Xephyr's
    arguments for them; size: the whole desktop's."""

    def __init__(self, d, screens, size):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xephyr", "-displayfd", str(w), *screens, "+xinerama", "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(w,), env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        try:
            with os.fdopen(r) as f:
                # Xephyr writes its display number once it listens; one that hangs must not hang the test.
                assert select.select([f], [], [], 60)[0], "Xephyr gave no display number within a minute"
                self.name = ":" + f.readline().strip()
        except BaseException:
            self.close()
            raise
        self.width, self.height = size
        self.env = {**os.environ, "DISPLAY": self.name}

    def heads(self):
        """The heads as the server reports them: left, top, width, height."""
        out = self.run("xdpyinfo", "-ext", "XINERAMA")
        return [(int(x), int(y), int(w), int(h)) for w, h, x, y in re.findall(r"head #\d+: (\d+)x(\d+) @ (-?\d+),(-?\d+)", out)]


def pixels_off(box, rects):
    """How many pixels of box (left, top, width, height) lie on none of rects, row by row."""
    left, top, width, height = box
    off = 0
    for row in range(top, top + height):
        reach, covered = left, 0
        for a, b in sorted((max(x, left), min(x + w, left + width)) for x, y, w, h in rects if y <= row < y + h):
            a = max(a, reach)
            if b > a:
                covered, reach = covered + b - a, b
        off += width - covered
    return off


def shows_enlarged(m, states, scale):
    wait_until(lambda: same(m.shot().resize((W, H), Image.NEAREST), expected_frame(states)), what=f"the frame of {states} at {scale}")


def case_xinerama_heads(d):
    """On a server with two Xinerama heads and no RandR monitors for them (Xephyr, 1280 x 800 and
    1024 x 768), the menu is centred on the whole desktop, as it is under RandR."""
    nested = NestedDisplay(d, ["-screen", "1280x800", "-screen", "1024x768"], (2304, 800))
    try:
        assert "head #1: 1024x768 @ 1280,0" in nested.run("xdpyinfo", "-ext", "XINERAMA"), "Xephyr's two heads"
        with Menu(nested) as m:
            m.shows(NOT_INSTALLED)
            assert nested.origin(m.window) == ((2304 - W) // 2, (800 - H) // 2) == (922, 255), nested.origin(m.window)
    finally:
        nested.close()


def case_monitor_layouts(d):
    """Every pixel of the window, frame and all, lies on a monitor. With GDK_SCALE=3 on 1024 x 768
    beside 1920 x 1080, and on 1366 x 768 above 1920 x 1080, the window centred on the desktop
    would overhang the smaller monitor at 3 and at 2, so it keeps 1; beside an alike monitor it
    keeps 3 across the seam, and an Xft.dpi of 144 (150 %) gives 2 there."""
    beside, above = ["-screen", "1024x768", "-screen", "1920x1080"], ["-screen", "1366x768", "-origin", "0,768", "-screen", "1920x1080"]
    alike = ["-screen", "1920x1080"] * 2
    for screens, size, wm_name, dpi, factor in ((beside, (2944, 1080), None, None, 1), (beside, (2944, 1080), "openbox", None, 1),
                                                (above, (1920, 1848), None, None, 1), (alike, (3840, 1080), None, None, 3),
                                                (alike, (3840, 1080), None, 144, 2)):
        nested = NestedDisplay(d, screens, size)
        wm = None
        try:
            heads = nested.heads()
            assert len(heads) == 2, heads
            wm = WindowManager(nested, wm_name) if wm_name else None
            if dpi:
                subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True, env=nested.env, check=True)
            with Menu(nested, env={} if dpi else {"GDK_SCALE": "3"}, scale=factor) as m:
                shows_enlarged(m, NOT_INSTALLED, factor)
                wait_until(lambda: pixels_off(outer_frame(nested, m.window), heads) == 0,
                           what=f"the frame {outer_frame(nested, m.window)} on the heads {heads}")
                assert m.errors.read_text() == "", m.errors.read_text()
        finally:
            if wm:
                wm.close()
            nested.close()


def case_first_launch_frame(d):
    """A window manager that tells its frame only once the window shows (metacity as it starts;
    here one held stopped until the menu has chosen its factor) still gets a window that fits,
    frame and all. On 1600 x 900 with GDK_SCALE=3, metacity's 37 rows of title bar leave factor
    2, openbox's 26 rows factor 3; the frame lies centred within the screen and the picture is
    whole at that factor."""
    screen = Display(1600, 900)
    try:
        for name, factor in (("metacity", 2), ("openbox", 3)):
            wm = WindowManager(screen, name)
            try:
                wm.stop(screen)

                def chosen(m):
                    # The menu gives its window the size of its factor (a fixed size: its minimum)
                    # once it has waited for the frame in vain; then the window manager goes on.
                    def hints():
                        ids = screen.run("xdotool", "search", "--name", "^Orvane Skelmar$", check=False).split()
                        out = screen.run("xprop", "-id", ids[0], "WM_NORMAL_HINTS") if ids else ""
                        return "minimum size:" in out and f"minimum size: {W} by {H}" not in out
                    try:
                        wait_until(hints, what="the menu's window sized")
                    finally:
                        wm.proc.send_signal(signal.SIGCONT)

                with Menu(screen, env={"GDK_SCALE": "3"}, scale=factor, started=chosen) as m:
                    shows_enlarged(m, NOT_INSTALLED, factor)
                    width, height = W * factor, H * factor
                    x, y, outer_width, outer_height = wait_until(
                        lambda: (lambda f: f if f[2:] != (width, height) else None)(outer_frame(screen, m.window)), what="the frame")
                    centred = ((1600 - outer_width) // 2, (900 - outer_height) // 2)
                    wait_until(lambda: outer_frame(screen, m.window)[:2] == centred,
                               what=f"the frame centred at {centred} under {name}, not {outer_frame(screen, m.window)}")
                    assert outer_height <= 900 and outer_width <= 1600, (name, outer_width, outer_height)
                    assert m.errors.read_text() == "", m.errors.read_text()
            finally:
                wm.proc.send_signal(signal.SIGCONT)
                wm.close()
    finally:
        screen.close()


def case_signals(d):
    """A hang-up and an interrupt end the menu as SIGTERM does: between two events, with exit code 0."""
    for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        with Menu(d) as m:
            m.shows(NOT_INSTALLED)
            m.proc.send_signal(sig)
            assert m.exit_code() == 0, (sig, m.proc.returncode, m.errors.read_text())
            assert m.errors.read_text() == "", m.errors.read_text()


def case_no_display(d):
    """Without a display the menu says so in one line and ends at once; it never runs unseen."""
    free = next(n for n in range(90, 200) if not Path(f"/tmp/.X11-unix/X{n}").exists())
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    cases = [({}, "no display is set"),
             ({"DISPLAY": f":{free}"}, f"the display :{free}"),
             ({"DISPLAY": d.name, "SDL_VIDEODRIVER": "offscreen"}, f"the display {d.name}"),
             ({"DISPLAY": d.name, "SDL_VIDEODRIVER": "dummy"}, f"the display {d.name}"),
             ({"DISPLAY": d.name, "SDL_VIDEODRIVER": "evdev"}, f"the display {d.name}"),
             ({"DISPLAY": d.name, "SDL_VIDEODRIVER": "kmsdrm"}, f"the display {d.name}")]
    for extra, says in cases:
        try:
            run = subprocess.run([str(BUILD / "disc" / "orvane-menu")], cwd=BUILD / "disc", env={**base, **extra},
                                 capture_output=True, text=True, timeout=5)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"with {extra} the menu ran on with no window")
        lines = run.stderr.strip().splitlines()
        assert run.returncode != 0, (extra, run.returncode)
        assert len(lines) == 1 and says in lines[0] and lines[0].startswith("orvane-menu: "), (extra, run.stderr)


if __name__ == "__main__":
    import faulthandler  # a hung test prints where it hangs instead of timing out silently
    faulthandler.dump_traceback_later(100, exit=True)
    display = Display()
    try:
        globals()["case_" + sys.argv[2]](display)
    finally:
        display.close()
    print(f"{sys.argv[2]}: passed")
