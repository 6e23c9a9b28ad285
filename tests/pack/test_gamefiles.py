import os
import socket
import tempfile
import unittest

from cabinet_pack.errors import PackError
from cabinet_pack.gamefiles import copy_game, scan_game


class ScanGameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.game = os.path.join(self.tmp.name, "game")
        os.makedirs(os.path.join(self.game, "sounds"))
        for name in ("index.html", "sounds/a.ogg", ".DS_Store"):
            with open(os.path.join(self.game, name), "w") as f:
                f.write(name)
        os.makedirs(os.path.join(self.game, ".git"))

    def tearDown(self):
        self.tmp.cleanup()

    def test_hidden_files_stay_behind_and_links_inside_ship_as_files(self):
        os.symlink("index.html", os.path.join(self.game, "start.html"))
        folders, files = scan_game(self.game)
        self.assertEqual(folders, ["sounds"])
        self.assertEqual([rel for rel, _ in files], ["index.html", "sounds/a.ogg", "start.html"])
        out = os.path.join(self.tmp.name, "out")
        copy_game({"folders": folders, "files": files}, out)
        self.assertFalse(os.path.islink(os.path.join(out, "start.html")))
        self.assertEqual(os.stat(os.path.join(out, "sounds/a.ogg")).st_mode & 0o777, 0o644)

    def test_refusals(self):
        outside = os.path.join(self.tmp.name, "secret")
        open(outside, "w").close()

        def sock(path):
            s = socket.socket(socket.AF_UNIX)
            s.bind(path)
            self.addCleanup(s.close)

        cases = [
            # (what is planted, its name, words of the refusal)
            (lambda p: os.symlink(outside, p), "leak", "a link out of the game folder"),
            (lambda p: os.symlink("nothing-here", p), "dangling", "a link to nothing"),
            (lambda p: os.symlink("sounds", p), "music", "a link to a folder"),
            (os.mkfifo, "pipe.ogg", "a named pipe, not a file"),
            (sock, "s", "a socket, not a file"),
            (lambda p: open(p, "w").close(), "a\nb.png", "control character"),
            (lambda p: open(p, "w").close(), "a\\b.png", "backslash"),
        ]
        for plant, name, words in cases:
            with self.subTest(name=name):
                path = os.path.join(self.game, name)
                plant(path)
                try:
                    with self.assertRaises(PackError) as refusal:
                        scan_game(self.game)
                    self.assertIn(words, str(refusal.exception))
                finally:
                    os.remove(path)


if __name__ == "__main__":
    unittest.main()
