"""A Wine prefix that cannot be made says why: Wine's own message reaches the test log, and no
half-made prefix is left to be taken for a good one by the next run."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "make_wine_prefix.sh"
MESSAGE = "wine: could not load kernel32.dll, status c0000135"


class WinePrefix(unittest.TestCase):
    def test_a_failing_wine_is_quoted_and_nothing_is_left(self):
        with tempfile.TemporaryDirectory() as tmp:
            bin_dir = Path(tmp, "bin")
            bin_dir.mkdir()
            fake = bin_dir / "wine"
            # A Wine that half-makes the prefix and then fails, as a broken installation does.
            fake.write_text(f'#!/bin/sh\nmkdir -p "$WINEPREFIX/drive_c"\necho "{MESSAGE}" >&2\nexit 1\n')
            fake.chmod(0o755)
            prefix = Path(tmp, "prefix")
            env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}"}
            result = subprocess.run([str(SCRIPT), str(prefix), "win32"], env=env, capture_output=True, text=True,
                                    timeout=60)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn(MESSAGE, result.stderr)
            self.assertIn("wineboot", result.stderr)
            self.assertEqual(sorted(p.name for p in Path(tmp).iterdir()), ["bin"])

    def test_a_start_that_never_ends_is_made_afresh_within_its_bound(self):
        with tempfile.TemporaryDirectory() as tmp:
            bin_dir = Path(tmp, "bin")
            bin_dir.mkdir()
            # A Wine whose first start hangs (as one does now and then under emulation), and
            # whose next start makes the prefix; a wineserver that records what it is asked.
            Path(bin_dir, "wine").write_text(f"""#!/bin/sh
if [ "$1" = wineboot ] && [ ! -e "{tmp}/started" ]; then
    touch "{tmp}/started" "$WINEPREFIX/half-made"
    exec sleep 600
fi
mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg"
""")
            Path(bin_dir, "wineserver").write_text(f'#!/bin/sh\necho "$@" >> "{tmp}/server"\n')
            for tool in ("wine", "wineserver"):
                Path(bin_dir, tool).chmod(0o755)
            prefix = Path(tmp, "prefix")
            env = {**os.environ, "PATH": f"{bin_dir}:{os.environ['PATH']}", "ORVANE_WINEBOOT_BOUND": "2"}
            result = subprocess.run([str(SCRIPT), str(prefix), "win32"], env=env, capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(sorted(p.name for p in prefix.iterdir()), ["system.reg"])  # the half-made one is gone
            # The hung start's processes were ended with the prefix's server.
            self.assertEqual(Path(tmp, "server").read_text().split("\n")[:2], ["-k", "-w"])

    def test_an_unknown_kind_of_prefix_is_refused(self):
        result = subprocess.run([str(SCRIPT), "/nonexistent/prefix", "win16"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("win16", result.stderr)


if __name__ == "__main__":
    unittest.main()
