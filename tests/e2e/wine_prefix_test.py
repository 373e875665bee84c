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

    def test_an_unknown_kind_of_prefix_is_refused(self):
        result = subprocess.run([str(SCRIPT), "/nonexistent/prefix", "win16"], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("win16", result.stderr)


if __name__ == "__main__":
    unittest.main()
