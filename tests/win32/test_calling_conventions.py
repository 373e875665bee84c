"""The calling-convention check on small sources of each kind it must catch, and of the correct
forms it must let pass. A line that must be found ends with a comment `// finds: WORDS`, WORDS
being part of what is said; no other line may be found.

    test_calling_conventions.py [CXX]
"""
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECK = HERE / "calling_conventions.py"
COMPILER = sys.argv[1] if len(sys.argv) > 1 else "i686-w64-mingw32-g++-posix"

LOOKUPS = r"""
#include <windows.h>

typedef BOOL (*SetAwarenessPlain)(HANDLE);
typedef BOOL (WINAPI *SetAwareness)(HANDLE);
using DpiForWindow = UINT (*)(HWND);
using DpiForWindowApi = UINT (WINAPI *)(HWND);

template <typename F> F Lookup(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));  // finds: GetProcAddress's result is cast to
}

void LookUps(HMODULE user32)
{
    auto a = reinterpret_cast<SetAwarenessPlain>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"));  // finds: GetProcAddress's result is cast to SetAwarenessPlain, which is cdecl
    auto b = reinterpret_cast<SetAwareness>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"));
    auto c = (DpiForWindow)(void*)GetProcAddress(user32, "GetDpiForWindow");  // finds: which is cdecl
    auto d = reinterpret_cast<DpiForWindowApi>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDpiForWindow")));
    auto e = reinterpret_cast<decltype(&::MessageBeep)>(GetProcAddress(user32, "MessageBeep"));
    FARPROC found = GetProcAddress(user32, "GetDpiForWindow");
    auto f = reinterpret_cast<DpiForWindow>(found);  // finds: a function found at run time (FARPROC)
    auto g = Lookup<DpiForWindow>(user32, "GetDpiForWindow");
    auto h = Lookup<DpiForWindowApi>(user32, "GetDpiForWindow");
    void* kept = reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow"));
    auto i = reinterpret_cast<DpiForWindow>(kept);  // finds: which is cdecl
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)g, (void)h, (void)i;
}
"""

PROCEDURES = r"""
#include <windows.h>

LRESULT PlainProc(HWND, UINT, WPARAM, LPARAM) { return 0; }  // finds: PlainProc takes a window's messages
LRESULT CALLBACK GoodProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

struct Dialog {
    static INT_PTR Proc(HWND, UINT, WPARAM, LPARAM) { return 0; }  // finds: Proc takes a window's messages
    static INT_PTR CALLBACK GoodProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
    LRESULT Handle(HWND, UINT, WPARAM, LPARAM) { return 0; }  // a member: never handed to the system
};

void Report(int) {}
void WINAPI Tick(int) {}

void Register()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = (WNDPROC)PlainProc;  // finds: PlainProc is cdecl but is cast to WNDPROC
    wc.lpfnWndProc = GoodProc;
    wc.lpfnWndProc = reinterpret_cast<WNDPROC>(&GoodProc);
    DialogBoxParamA(nullptr, "X", nullptr, reinterpret_cast<DLGPROC>(Dialog::Proc), 0);  // finds: Proc is cdecl but is cast to DLGPROC
    DialogBoxParamA(nullptr, "X", nullptr, Dialog::GoodProc, 0);
    auto plain = reinterpret_cast<void (*)(long)>(&Report);
    auto tick = reinterpret_cast<void (*)(long)>(&Tick);  // finds: Tick is stdcall but is cast to
    (void)plain, (void)tick;
}
"""


def expected(source):
    return {(n, m.group(1)) for n, line in enumerate(source.splitlines(), 1)
            for m in [re.search(r"// finds: (.*)$", line)] if m}


class CallingConventionCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="orvane-cc-")
        self.root = Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, name, source):
        (self.root / name).write_text(source)
        result = subprocess.run([sys.executable, str(CHECK), "--root", str(self.root), "--compiler", COMPILER,
                                 str(self.root / name)], capture_output=True, text=True)
        if result.returncode == 77:
            self.skipTest(result.stdout.strip())
        return result

    def assert_finds(self, name, source):
        result = self.check(name, source)
        found = [line for line in result.stdout.splitlines() if line.startswith(f"{name}:")]
        self.assertEqual(result.returncode, 1 if expected(source) else 0, result.stdout + result.stderr)
        for line, words in sorted(expected(source)):
            self.assertTrue([f for f in found if f.startswith(f"{name}:{line}: ") and words in f],
                            f"line {line} ({words!r}) not found in:\n{result.stdout}")
        lines = {int(f.split(":")[1]) for f in found}
        self.assertEqual(lines, {line for line, _ in expected(source)}, result.stdout)

    def test_look_ups_are_winapi_however_they_are_cast(self):
        self.assert_finds("lookups.cpp", LOOKUPS)

    def test_window_and_dialog_procedures_are_callback(self):
        self.assert_finds("procedures.cpp", PROCEDURES)

    def test_a_source_that_cannot_be_read_is_not_passed(self):
        result = self.check("broken.cpp", "#include <windows.h>\nvoid f() { undeclared(); }\n")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("cannot be read as the 32-bit program", result.stdout)

    def test_a_use_of_a_look_up_helper_is_named(self):
        result = self.check("lookups.cpp", LOOKUPS)
        use = next(n for n, line in enumerate(LOOKUPS.splitlines(), 1) if "Lookup<DpiForWindow>" in line)
        self.assertIn(f"(as Lookup is used at lookups.cpp:{use})", result.stdout)


if __name__ == "__main__":
    try:
        import clang.cindex  # noqa: F401
    except ImportError as e:
        print(f"skipped: libclang for Python cannot be loaded ({e}); tools/install_deps.sh win32 installs python3-clang-14")
        sys.exit(77)
    outcome = unittest.main(argv=sys.argv[:1], exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    if outcome.skipped:  # the check could not run: a skip, never a pass
        print(f"skipped: {outcome.skipped[0][1]}")
        sys.exit(77)
