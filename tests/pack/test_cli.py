import io
import json
import os
import subprocess
import tempfile
import unittest
from contextlib import redirect_stderr

from cabinet_pack import cli
from fixtures import app

# The shell's declarations, as the packer reads them (CABINET: the built shell).
KEYS = ({key["key"]: key for key in json.loads(subprocess.run(
    [os.environ["CABINET"], "--manifest-keys"], capture_output=True, text=True,
    check=True).stdout)} if "CABINET" in os.environ else None)


def maker(name, extra=None):
    def make(tools, packed, out, maintainer, work, icons, today):
        path = os.path.join(out, name)
        with open(path, "w") as f:
            f.write(name)
        if extra:
            os.makedirs(os.path.join(out, extra))
        return path
    return make


@unittest.skipIf(KEYS is None, "CABINET names no built shell")
class MaintainerTest(unittest.TestCase):
    # --maintainer obeys the developer keys' rules, the manifest's own.
    def test_maintainer_rules(self):
        cases = [
            ("Tile Makers <tiles@example.org>", True),
            ("Tile Makers <tiles+deb@mail.example.org>", True),
            ("tiles@example.org", False),
            ("Tile Makers <tiles@localhost>", False),
            ("Tile Makers <tiles@>", False),
            ("Tile, Makers <tiles@example.org>", False),
            ("Tile\nMakers <tiles@example.org>", False),
            (" <tiles@example.org>", False),
            ("x" * 101 + " <tiles@example.org>", False),
            ("Tile Makers <tiles@example.org>\n", False),
        ]
        for maintainer, good in cases:
            with self.subTest(maintainer=maintainer):
                self.assertEqual(cli.maintainer_problem(maintainer, KEYS) is None, good)


class PackTest(unittest.TestCase):
    def test_every_output_is_printed_and_moved_in(self):
        with tempfile.TemporaryDirectory() as out:
            makers = [maker("a.deb"), maker("b.tar.gz"), maker("c.flatpak.yml", "c.flatpak"),
                      maker("d.fourth")]
            made = cli.pack(None, app(), out, "M <m@example.org>", makers, out, None)
            self.assertEqual(made, [os.path.join(out, n)
                                    for n in ("a.deb", "b.tar.gz", "c.flatpak.yml", "d.fourth")])
            self.assertEqual(sorted(os.listdir(out)),
                             ["a.deb", "b.tar.gz", "c.flatpak", "c.flatpak.yml", "d.fourth"])

    def test_a_failed_output_leaves_out_dir_as_it_was(self):
        def broken(*args):
            raise OSError(28, "No space left on device")
        with tempfile.TemporaryDirectory() as out:
            with self.assertRaises(OSError):
                cli.pack(None, app(), out, "M <m@example.org>", [maker("a.deb"), broken], out, None)
            self.assertEqual(os.listdir(out), [])

    def test_out_dir_is_needed_without_check(self):
        with redirect_stderr(io.StringIO()) as said, self.assertRaises(SystemExit) as end:
            cli.main(None, ["game"])
        self.assertEqual(end.exception.code, 2)
        self.assertIn("OUT_DIR is needed", said.getvalue())


if __name__ == "__main__":
    unittest.main()
