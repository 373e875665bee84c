"""End-to-end tests of the Windows program under Wine and Xvfb, driven with xdotool, the registry
set and read with `wine reg`.

    wine_e2e.py WINDOWS-BUILD-FOLDER CASE

The build's tests say which Wine to use: WINEPREFIX, WINEARCH (win32 or win64) and ORVANE_WINE,
the Wine that starts programs (64-bit Wine for a 64-bit build). Run by hand, a 32-bit build's
own prefix and the system's wine are used.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from e2e_common import *  # noqa: E402,F401,F403
import ia32_probe  # noqa: E402

BUILD = Path(sys.argv[1]).resolve()
INSTALL_KEY = r"HKLM\Software\Quorvel Games\orvane"
BROWSER_KEY = r"HKCU\Software\Microsoft\Internet Explorer\Main"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Wine:
    # A helper program (reg, a stub) takes a few seconds, under qemu's emulation up to tens of
    # seconds. One still running after this bound is held up inside Wine: under emulation, now
    # and then, a new program and Wine's desktop process (explorer.exe /desktop) wait on each
    # other for minutes. Such a session is ended and started afresh, and the step taken again.
    helper_bound = 120
    # The program after a session's first waits for Wine's services to start: under emulation on
    # a loaded machine that is a minute or more (about 30 s at a load of 3 on 2 cores, against 2 s
    # for a program once they run), so it has a bound of its own.
    start_bound = 300

    def __init__(self, display, log_pixels=None):
        self.loader = os.environ.get("ORVANE_WINE", "wine")
        self.arch = os.environ.get("WINEARCH", "win32")
        self.env = {**display.env, "WINEPREFIX": os.environ.get("WINEPREFIX", str(BUILD / "wineprefix")),
                    "WINEARCH": self.arch, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winedbg.exe=d"}
        try:
            self.prepare(log_pixels)
        except BaseException:
            self.close()  # no session of a failed start is left for the next test to meet
            raise

    def prepare(self, log_pixels):
        # A session an earlier test left (one ended by its time limit) is ended first: a new
        # persistent server cannot start beside it.
        self.close()
        if log_pixels is not None:
            # The desktop's DPI, read when Wine starts: set, then the server (and with it every
            # program that read the old one) ended, so that all of Wine starts again with it.
            self.reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(log_pixels), "/f")
            self.close()
        self.start()
        # Documents open in a recording viewer, so that what the menu opens can be checked.
        record = windows_path(BUILD / "stubs" / "record.exe")
        for ext in (".chm", ".pdf", ".url"):
            self.reg("add", "HKCR\\" + ext, "/ve", "/d", "orvanetest.document", "/f")
        self.reg("add", r"HKCR\orvanetest.document\shell\open\command", "/ve", "/d", f'"{record}" "%1"', "/f")

    def start(self):
        for attempt in (1, 2):
            # A persistent server, started apart from our output so that no pipe waits on it.
            subprocess.run(["wineserver", "-p"], env=self.env, check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The first program starts Wine's services, which live on: none may hold a pipe of
            # ours. A start held up as a helper can be (under emulation) is ended and made again.
            try:
                self.helper([self.loader, "cmd", "/c", "exit"], capture=False, fresh=False)
                # Wine's services go on starting after the first program: the next one waits for
                # them, and ends once they run. (The first one held up is a hang, seen now and
                # then under emulation, and costs the start only the helpers' bound.)
                self.helper([self.loader, "reg", "query", r"HKCU\Environment"], fresh=False, bound=self.start_bound)
                return
            except AssertionError as e:
                if attempt == 2:
                    raise
                print(f"{e}; Wine's session started afresh", file=sys.stderr)

    def helper(self, args, capture=True, check=False, fresh=True, repeatable=False, bound=None):
        """Runs a Wine helper program to its end, its output kept when CAPTURE; a session held
        up in Wine is ended (and with it every program that could hold our pipes) and, when
        FRESH, started afresh for one more try. A REPEATABLE step (one whose second run does
        what the first did, as reg's) is taken again where Wine's server killed it as it ended."""
        for attempt in (1, 2):
            out = subprocess.PIPE if capture else subprocess.DEVNULL
            proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=out, text=True)
            try:
                stdout, stderr = proc.communicate(timeout=bound or self.helper_bound)
            except subprocess.TimeoutExpired:
                proc.kill()
                self.close()
                proc.communicate()
                if attempt == 2 or not fresh:
                    raise AssertionError(f"{args[1:]} did not end within {bound or self.helper_bound} s: Wine is held up") from None
                print(f"{args[1:]} did not end within {bound or self.helper_bound} s: Wine's session started afresh", file=sys.stderr)
                self.start()
                continue
            if proc.returncode == -signal.SIGKILL and repeatable and attempt == 1:
                # Wine's server kills a program that has ended but whose process is still there
                # a moment later, as under qemu's emulation on a loaded machine; its exit code is
                # lost with it, so the step is taken again.
                print(f"{args[1:]} was killed by Wine's server as it ended: taken again", file=sys.stderr)
                continue
            if check and proc.returncode != 0:
                raise subprocess.CalledProcessError(proc.returncode, args, stdout, stderr)
            return subprocess.CompletedProcess(args, proc.returncode, stdout, stderr)

    def reg(self, *args, check=True):
        return self.helper([self.loader, "reg", *args], check=check, repeatable=True).stdout

    def run(self, *args):
        return self.helper([self.loader, *args]).stdout

    def close(self):
        end_session(self.env)


class Menu(MenuProcess):
    """The Windows program started from a fresh copy of the demo disc. Its client area is the
    menu's 460 x 289 pixels enlarged by scale, the factor the window is expected to take."""

    # Bounds on waits for what the program does, never delays: where 32-bit programs run through
    # qemu's emulation, each Wine process (a viewer the menu opens, a stub) takes seconds to start.
    timeout = 60

    def __init__(self, display, wine, disc=None, scale=1):
        self.display, self.wine = display, wine
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-wine-"))
        self.disc = self.tmp / "disc"
        shutil.copytree(disc or BUILD / "disc", self.disc)
        self.log = self.tmp / "stub.log"
        display.run("xdotool", "mousemove", "1", "1")
        env = {**wine.env, "ORVANE_STUB_LOG": windows_path(self.log)}
        self.proc = subprocess.Popen([wine.loader, "orvane-menu.exe"], cwd=self.disc, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_until(lambda: (display.windows() or [None])[0], timeout=120, what="the menu window")
        self.measure(scale)

    def ends_with(self, code):
        """The menu ends, with exit code CODE. Wine's server kills the process of a program that
        has ended but is still there a moment later; under qemu's emulation on a loaded machine
        that can be the menu's own ending, and its exit code goes with it: there, and only
        there, such an ending is taken, and said."""
        got = self.exit_code()
        if got == -signal.SIGKILL and emulator():
            print(f"the menu ended, its exit code ({code} expected) lost: Wine's server killed its process as it ended",
                  file=sys.stderr)
            return
        assert got == code, f"the menu ended with exit code {got}, not {code}"

    def measure(self, scale):
        """Takes the window's place and size, and where a client area of the menu enlarged by
        scale lies in it."""
        self.scale = scale
        geometry = self.display.run("xdotool", "getwindowgeometry", str(self.window))
        self.position = tuple(int(v) for v in geometry.split("Position: ")[1].split()[0].split(","))
        self.outer = tuple(int(v) for v in geometry.split("Geometry: ")[1].split()[0].split("x"))
        # The client area inside Wine's own frame: equal borders, the caption on top.
        self.dx = (self.outer[0] - W * scale) // 2
        self.dy = self.outer[1] - H * scale - self.dx

    def shot(self):
        return self.display.screenshot(self.window).crop((self.dx, self.dy, self.dx + W * self.scale, self.dy + H * self.scale))

    def shows(self, states):
        expected = enlarged(expected_frame(states), self.scale)
        wait_until(lambda: same(self.shot(), expected), timeout=self.timeout,
                   what=f"the frame of {states}, enlarged by {self.scale}")

    def move(self, x, y):
        """To the menu's pixel x, y: the top-left screen pixel of its block."""
        self.move_client(x * self.scale, y * self.scale)

    def move_client(self, x, y):
        """To the client area's pixel x, y, in screen pixels."""
        self.display.run("xdotool", "mousemove", "--window", str(self.window), str(x + self.dx), str(y + self.dy))

    def click(self, button):
        self.move(*centre(button))
        time.sleep(0.15)
        self.display.run("xdotool", "mousedown", "1")
        time.sleep(0.05)
        self.display.run("xdotool", "mouseup", "1")

    def finish(self):
        if self.proc.poll() is None:
            try:
                self.wine.helper([self.wine.loader, "taskkill", "/f", "/im", "orvane-menu.exe"], fresh=False)
            except AssertionError:  # the session was held up and has been ended: the next step starts a new one
                self.wine.start()
        super().finish()


def enlarged(image, factor):
    """The image with each pixel a factor x factor block."""
    if factor == 1:
        return image
    width, height = image.size
    data = image.tobytes()
    rows = []
    for y in range(height):
        row = b"".join(data[i:i + 3] * factor for i in range(y * width * 3, (y + 1) * width * 3, 3))
        rows.append(row * factor)
    return Image.frombytes("RGB", (width * factor, height * factor), b"".join(rows))


def not_installed(wine):
    wine.reg("delete", INSTALL_KEY, "/f", check=False)


def installed(wine, folder):
    wine.reg("add", INSTALL_KEY, "/ve", "/d", folder, "/f")


def case_first_frame(d, wine):
    for setup, states in ((lambda: not_installed(wine), NOT_INSTALLED), (lambda: installed(wine, r"C:\Games\Orvane"), INSTALLED)):
        setup()
        with Menu(d, wine) as m:
            m.shows(states)
            assert d.run("xdotool", "getwindowname", str(m.window)).strip() == "Orvane Skelmar"
            geometry = d.run("xdotool", "getwindowgeometry", str(m.window))
            assert f"Position: {(d.width - m.outer[0]) // 2},{(d.height - m.outer[1]) // 2}" in geometry, geometry


def case_pointer_looks(d, wine):
    installed(wine, r"C:\Games\Orvane")
    with Menu(d, wine) as m:
        m.shows(INSTALLED)
        m.move(*centre(1))
        m.shows({**INSTALLED, 1: HOVER})
        m.move(*centre(4))
        m.shows({**INSTALLED, 4: HOVER})
        d.run("xdotool", "mousedown", "1")
        m.shows({**INSTALLED, 4: PRESSED})
        m.move(*centre(5))
        d.run("xdotool", "mousemove", "5", "5")
        time.sleep(0.3)
        m.shows({**INSTALLED, 4: PRESSED})
        d.run("xdotool", "mouseup", "1")
        assert m.logged("record|")[0].rstrip("\"").endswith(r"\disc\demki\index.chm"), m.entries()
        m.move(*BACKGROUND)
        m.shows(INSTALLED)
        assert m.running()


def case_ending_actions(d, wine):
    not_installed(wine)
    with Menu(d, wine) as m:
        m.shows(NOT_INSTALLED)
        m.click(5)
        m.ends_with(0)

    with Menu(d, wine) as m:
        m.shows(NOT_INSTALLED)
        m.click(2)
        m.ends_with(0)
        assert m.logged("setup|") == [f"setup|{windows_path(m.disc)}|"], m.entries()

    game = Path(tempfile.mkdtemp(prefix="orvane-game-"))
    try:
        shutil.copy(BUILD / "stubs" / "orvane.exe", game / "orvane.exe")
        installed(wine, windows_path(game))
        with Menu(d, wine) as m:
            m.shows(INSTALLED)
            m.click(1)
            m.ends_with(1)
            assert m.logged("orvane|") == [f"orvane|{windows_path(game)}|-dev:hal"], m.entries()
    finally:
        shutil.rmtree(game)
        not_installed(wine)


def case_opening_actions(d, wine):
    not_installed(wine)
    with Menu(d, wine) as m:
        m.shows(NOT_INSTALLED)
        m.click(6)
        assert m.logged("Kestlow|") == [f"Kestlow|{windows_path(m.disc)}\\catalog cd|"], m.entries()
        m.click(9)
        opened = m.logged("record|")
        assert opened[0].rstrip("\"").endswith(r"\disc\Art Book.pdf"), opened
        assert m.running()


def tick_and_open_the_website(m):
    """From the menu at rest with the game not installed: the tick box ticked, then Website
    released."""
    m.shows(NOT_INSTALLED)
    m.click(8)
    m.shows({**NOT_INSTALLED, 8: PRESSED})
    m.click(7)


def case_website(d, wine):
    not_installed(wine)
    wine.reg("add", BROWSER_KEY, "/f")
    wine.reg("delete", BROWSER_KEY, "/v", "Start Page", "/f", check=False)
    with Menu(d, wine) as m:
        tick_and_open_the_website(m)
        assert m.logged("record|")[0].rstrip("\"").endswith(r"\disc\ironmoss.url"), m.entries()
        out = wine.reg("query", BROWSER_KEY, "/v", "Start Page")
        assert "REG_SZ" in out and start_page(BUILD) in out, out

    # The browser's key missing: the error box names the value, nothing is opened, the key is
    # not created.
    wine.reg("delete", BROWSER_KEY, "/f", check=False)
    m = Menu(d, wine)
    try:
        tick_and_open_the_website(m)
        text = wine.run(str(BUILD / "stubs" / "boxtext.exe"))
        assert "Failed to set data for 'Start Page'" in text.splitlines(), text
        assert not [e for e in m.entries() if e.startswith("record|")], m.entries()
        assert "Start Page" not in wine.reg("query", BROWSER_KEY, check=False)
        assert m.running()
    finally:
        m.finish()
        wine.reg("add", BROWSER_KEY, "/f")


def case_branded(d, wine):
    """The program as the publisher's kit leaves it: the publisher's art on the screen, pixel for
    pixel, and the publisher's address written as the start page."""
    sys.path.insert(0, str(ROOT / "tests" / "tools"))
    from kit_fixtures import paint_looks
    import e2e_common
    address = "https://www.example.org/shop/"
    work = Path(tempfile.mkdtemp(prefix="orvane-branded-"))
    try:
        paint_looks(work / "art")
        disc = work / "disc"
        shutil.copytree(BUILD / "disc", disc)
        subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "brand_program.py"), str(BUILD / "orvane-menu.exe"),
                        "--art", str(work / "art"), "--address", address, "--out", str(disc / "orvane-menu.exe"),
                        "--shortcut", str(disc / "ironmoss.url")], check=True, capture_output=True)
        # The paintings hold only colours the window shows exactly: they are the expected frames.
        e2e_common.SHEETS = [Image.open(work / "art" / f"{look}.png").convert("RGB")
                             for look in ("disabled", "normal", "hover", "pressed")]
        not_installed(wine)
        wine.reg("add", BROWSER_KEY, "/f")
        wine.reg("delete", BROWSER_KEY, "/v", "Start Page", "/f", check=False)
        with Menu(d, wine, disc) as m:
            m.shows(NOT_INSTALLED)
            m.move(*centre(4))
            m.shows({**NOT_INSTALLED, 4: HOVER})
            m.move(*BACKGROUND)
            tick_and_open_the_website(m)
            assert m.logged("record|")[0].rstrip("\"").endswith(r"\disc\ironmoss.url"), m.entries()
            out = wine.reg("query", BROWSER_KEY, "/v", "Start Page")
            assert re.search(r"Start Page\s+REG_SZ\s+" + re.escape(address) + r"\s*$", out, re.M), out
    finally:
        e2e_common.SHEETS = None
        shutil.rmtree(work)


def program_bits(exe):
    """32 or 64: the width of a Windows program, from its PE header's machine field."""
    data = Path(exe).read_bytes()
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    (machine,) = struct.unpack_from("<H", data, pe + 4)
    return {0x14C: 32, 0x8664: 64}[machine]


def case_registry_view(d, wine):
    """On 64-bit Windows the registry has two views: a 32-bit program (the disc's menu, and the
    32-bit installer that records the game) sees the 32-bit one, WOW6432Node; a 64-bit program
    the 64-bit one. The menu must find the installation where a program of its own width put it."""
    assert wine.arch == "win64", "the registry has one view only in a 32-bit prefix"
    own, other = ("/reg:32", "/reg:64") if program_bits(BUILD / "disc" / "orvane-menu.exe") == 32 else ("/reg:64", "/reg:32")
    try:
        for view, states in ((other, NOT_INSTALLED), (own, INSTALLED)):
            for v in (own, other):
                wine.reg("delete", INSTALL_KEY, "/f", v, check=False)
            wine.reg("add", INSTALL_KEY, "/ve", "/d", r"C:\Games\Orvane", "/f", view)
            with Menu(d, wine) as m:
                m.shows(states)
    finally:
        for v in (own, other):
            wine.reg("delete", INSTALL_KEY, "/f", v, check=False)


def error_box_shows(d, wine, scale=1):
    """A value of the wrong type where the installation folder belongs: the error box says so, and
    the menu goes on."""
    wine.reg("add", INSTALL_KEY, "/ve", "/t", "REG_DWORD", "/d", "1", "/f")
    m = Menu(d, wine, scale=scale)
    try:
        text = wine.run(str(BUILD / "stubs" / "boxtext.exe"))
        assert "Invalid data type for ''" in text.splitlines(), text
        assert m.running()
    finally:
        m.finish()
        not_installed(wine)


def case_errors(d, wine):
    error_box_shows(d, wine)


def high_dpi(log_pixels, factor, screen=(1280, 800)):
    """A case on a desktop of log_pixels DPI (96 is 100 %) and a screen of that size, where the
    window must take factor: its client area is the menu enlarged by it, pixel for pixel, centred;
    the pointer's screen pixels are taken back to the menu's (the last column before a button's
    block lies outside it); a press and release at the enlarged centre press the button and do its
    action; the error box appears with its text."""
    def case(d, wine):
        not_installed(wine)
        with Menu(d, wine, scale=factor) as m:
            m.shows(NOT_INSTALLED)
            width, height = m.outer
            assert (width - W * factor) % 2 == 0 and m.dx >= 0 and m.dy > m.dx, \
                f"a client area of {W * factor} x {H * factor} does not fit the window of {width} x {height} with even borders"
            geometry = d.run("xdotool", "getwindowgeometry", str(m.window))
            assert f"Position: {(d.width - width) // 2},{(d.height - height) // 2}" in geometry, geometry
            left, top, w, h = RECTS[4]
            y = (top + h // 2) * factor
            for inside, outside in ((left * factor, left * factor - 1), ((left + w) * factor - 1, (left + w) * factor)):
                m.move_client(inside, y)
                m.shows({**NOT_INSTALLED, 4: HOVER})
                m.move_client(outside, y)
                m.shows(NOT_INSTALLED)
            m.move_client(*(v * factor + factor // 2 for v in centre(4)))
            m.shows({**NOT_INSTALLED, 4: HOVER})
            d.run("xdotool", "mousedown", "1")
            m.shows({**NOT_INSTALLED, 4: PRESSED})
            d.run("xdotool", "mouseup", "1")
            assert m.logged("record|")[0].rstrip("\"").endswith(r"\disc\demki\index.chm"), m.entries()
            m.move(*BACKGROUND)
            m.shows(NOT_INSTALLED)

        error_box_shows(d, wine, factor)
    case.log_pixels, case.screen = log_pixels, screen
    return case


def emulator():
    """The binfmt_misc entry through which this build's program runs, or None where it runs on
    the processor itself (every 64-bit build; a 32-bit one where the kernel runs it)."""
    if program_bits(BUILD / "orvane-menu.exe") != 32:
        return None
    return ia32_probe.emulator(ia32_probe.tiny_i386_program())


def skip_where_emulated(why):
    """Ends the case as skipped (CTest's 77) where this build's 32-bit program runs through an
    emulator, saying why it cannot pass there."""
    entry = emulator()
    if entry:
        print(f"skipped: {why} (32-bit programs run here through an emulator: binfmt_misc entry {entry})")
        sys.exit(77)


def case_dpi_change(d, wine):
    """Moved to a monitor of another DPI (WM_DPICHANGED, as the system sends it): the factor is
    chosen again, the window sized for it at the place suggested, or moved only as far as keeps
    it whole on the screen where a larger factor does not fit; the pointer follows the new factor."""
    skip_where_emulated("the test hands the window its rectangle in the window's own memory (WriteProcessMemory, "
                        "ReadProcessMemory), which Wine's server reaches at the address the program sees; under "
                        "qemu's user-mode emulation the program's memory lies elsewhere in qemu's, so the window "
                        "is given nothing and its answer never comes back")
    def dpi_change(dpi, left, top, right, bottom):
        out = wine.run(str(BUILD / "stubs" / "dpichange.exe"), *(str(v) for v in (dpi, left, top, right, bottom)))
        assert out == "", out

    def window_is(m, factor):
        """The window has settled at factor: the client area that size, showing the menu at rest."""
        def settled():
            m.measure(factor)
            return (m.outer[0] - W * factor) % 2 == 0 and m.dx >= 0 and m.dy > m.dx and same(m.shot(), expected)
        expected = enlarged(expected_frame(NOT_INSTALLED), factor)
        wait_until(settled, timeout=m.timeout, what=f"the window at factor {factor}")

    def demos_answers(m):
        left, top, w, h = RECTS[4]
        y = (top + h // 2) * m.scale
        m.move_client(left * m.scale, y)
        m.shows({**NOT_INSTALLED, 4: HOVER})
        m.move_client(left * m.scale - 1, y)
        m.shows(NOT_INSTALLED)

    def size_at(dpi):
        """What the window answers when the system asks its outer size at dpi."""
        answer, size = wine.run(str(BUILD / "stubs" / "dpichange.exe"), "size", str(dpi)).split()
        assert answer == "1", answer
        return tuple(int(v) for v in size.split("x"))

    not_installed(wine)
    with Menu(d, wine, scale=2) as m:
        m.shows(NOT_INSTALLED)
        # Asked before a move: at its own DPI, its own size; at 300 %, the menu tripled in a
        # frame no thinner than this one (the fit to a monitor comes with the move).
        assert size_at(192) == m.outer, (size_at(192), m.outer)
        width, height = size_at(288)
        border, caption = (m.outer[0] - 2 * W) // 2, m.outer[1] - 2 * H - (m.outer[0] - 2 * W) // 2
        assert width - 3 * W >= 2 * border and height - 3 * H >= caption + border, ((width, height), m.outer)
        dpi_change(96, 100, 50, 566, 364)
        window_is(m, 1)
        assert m.position == (100, 50), m.position
        demos_answers(m)
        # 300 % asks for 3; on this 1280 x 800 screen 2 is the most that fits, and the window
        # suggested over the bottom-right corner is moved back onto the screen.
        dpi_change(288, 1000, 600, 2400, 1500)
        window_is(m, 2)
        x, y = m.position
        assert x >= 0 and y >= 0 and x + m.outer[0] <= d.width and y + m.outer[1] <= d.height, (m.position, m.outer)
        assert x == d.width - m.outer[0], (m.position, m.outer)  # moved no further than it must
        demos_answers(m)
        assert m.running()
case_dpi_change.log_pixels = 192


# 100 % and 125 % keep the window as it always was; 150 % and 200 % double it; 300 % would triple
# it, but on a 1280 x 800 screen only the double fits, and on a larger one the triple does.
case_dpi_96 = high_dpi(96, 1)
case_dpi_120 = high_dpi(120, 1)
case_dpi_144 = high_dpi(144, 2)
case_dpi_192 = high_dpi(192, 2)
case_dpi_288 = high_dpi(288, 2)
case_dpi_288_large_screen = high_dpi(288, 3, screen=(1600, 1000))


DISPLAY = None  # the test's virtual screen, which a test past its time limit ends too


def end_session(env, bound=60):
    """Ends the prefix's Wine session, if any, and waits for its server to go, within a bound."""
    for flag in ("-k", "-w"):
        try:
            subprocess.run(["wineserver", flag], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=bound)
        except subprocess.TimeoutExpired:
            print(f"wineserver {flag} did not end within {bound} s", file=sys.stderr)


def watchdog(seconds, wine_env):
    """A test still running after SECONDS prints where it hangs and ends with its Wine session
    (a Wine left running would hold up the next test in the prefix), instead of timing out silently."""
    import faulthandler
    import threading

    def expire():
        faulthandler.dump_traceback(all_threads=True)
        end_session(wine_env, bound=10)
        if DISPLAY is not None:
            DISPLAY.proc.kill()
        os._exit(1)

    timer = threading.Timer(seconds, expire)
    timer.daemon = True
    timer.start()


if __name__ == "__main__":
    watchdog(570, {**os.environ, "WINEPREFIX": os.environ.get("WINEPREFIX", str(BUILD / "wineprefix"))})
    case = globals()["case_" + sys.argv[2]]
    display = DISPLAY = Display(*getattr(case, "screen", (1280, 800)))
    try:
        wine = Wine(display, getattr(case, "log_pixels", None))
        try:
            case(display, wine)
        finally:
            wine.close()
    finally:
        display.close()
    print(f"{sys.argv[2]}: passed")
