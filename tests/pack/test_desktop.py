import unittest

from cabinet_pack.desktop import desktop_entry
from fixtures import app


class DesktopEntryTest(unittest.TestCase):
    def entry(self, **changes):
        return dict(line.split("=", 1) for line in
                    desktop_entry(app(**changes), "/usr/games/tile-game %U").splitlines()[1:])

    def test_fields(self):
        cases = [
            # (manifest changes, key, expected value)
            ({}, "Categories", "Game;"),
            ({"categories": ["Game", "PuzzleGame"]}, "Categories", "Game;PuzzleGame;"),
            ({"categories": ["PuzzleGame"]}, "Categories", "Game;PuzzleGame;"),
            ({"title": r"C:\Games"}, "Name", r"C:\\Games"),
            ({"keywords": ["tiles", "slide"]}, "Keywords", "tiles;slide;"),
            ({"urlSchemes": ["tiles", "tile-game"]}, "MimeType",
             "x-scheme-handler/tiles;x-scheme-handler/tile-game;"),
            ({}, "Exec", "/usr/games/tile-game %U"),
            ({}, "StartupWMClass", "org.example.TileGame"),
        ]
        for changes, key, expected in cases:
            with self.subTest(changes=changes, key=key):
                self.assertEqual(self.entry(**changes)[key], expected)

    def test_no_keywords_or_schemes_no_lines(self):
        entry = self.entry()
        self.assertNotIn("Keywords", entry)
        self.assertNotIn("MimeType", entry)


if __name__ == "__main__":
    unittest.main()
