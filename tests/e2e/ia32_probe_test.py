"""The probe names the emulator that runs 32-bit programs from binfmt_misc's entries as the kernel
has them: an entry takes a program when its magic matches the program's header under its mask,
and only while both the entry and binfmt_misc are enabled."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import ia32_probe  # noqa: E402

I386_MAGIC = "7f454c4601010100000000000000000002000300"
I386_MASK = "fffffffffffefe00fffffffffffffffffeffffff"
ARM_MAGIC = "7f454c4601010100000000000000000002002800"


def entry(magic, mask=None, enabled=True, interpreter="/usr/local/libexec/qemu-i386-cpu-max"):
    lines = ["enabled" if enabled else "disabled", f"interpreter {interpreter}", "flags: F", "offset 0", f"magic {magic}"]
    return "\n".join(lines + ([f"mask {mask}"] if mask else [])) + "\n"


class Emulator(unittest.TestCase):
    def binfmt(self, status, entries):
        folder = Path(self.tmp.name)
        (folder / "status").write_text(status + "\n")
        (folder / "register").write_text("")
        for name, text in entries.items():
            (folder / name).write_text(text)
        return str(folder)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_which_entry_takes_an_i386_program(self):
        header = ia32_probe.tiny_i386_program()
        qemu = "qemu-i386 (/usr/local/libexec/qemu-i386-cpu-max)"
        cases = [  # binfmt_misc's status, its entries, the answer
            ("enabled", {"qemu-i386": entry(I386_MAGIC, I386_MASK)}, qemu),
            ("enabled", {"qemu-arm": entry(ARM_MAGIC, I386_MASK), "qemu-i386": entry(I386_MAGIC, I386_MASK)}, qemu),
            ("enabled", {"qemu-i386": entry(I386_MAGIC, I386_MASK, enabled=False)}, None),
            ("disabled", {"qemu-i386": entry(I386_MAGIC, I386_MASK)}, None),
            ("enabled", {"qemu-arm": entry(ARM_MAGIC, I386_MASK)}, None),
            ("enabled", {"python3.11": "enabled\ninterpreter /usr/bin/python3.11\nflags: \nextension .pyc\n"}, None),
            # Without a mask every byte counts: the header's ABI version byte (0) must match.
            ("enabled", {"exact": entry(I386_MAGIC, interpreter="/x")}, "exact (/x)"),
            ("enabled", {"exact": entry(I386_MAGIC[:16] + "01" + I386_MAGIC[18:], interpreter="/x")}, None),
        ]
        for status, entries, answer in cases:
            with self.subTest(status=status, entries=sorted(entries)):
                self.tmp.cleanup()
                self.tmp = tempfile.TemporaryDirectory()
                self.assertEqual(ia32_probe.emulator(header, self.binfmt(status, entries)), answer)

    def test_no_binfmt_misc_mounted_is_no_emulator(self):
        self.assertIsNone(ia32_probe.emulator(ia32_probe.tiny_i386_program(), str(Path(self.tmp.name) / "absent")))


if __name__ == "__main__":
    unittest.main()
