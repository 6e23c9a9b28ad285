import unittest
import xml.etree.ElementTree as ElementTree

from cabinet_pack.metainfo import metainfo, paragraphs
from fixtures import app


class MetainfoTest(unittest.TestCase):
    def parsed(self, **changes):
        return ElementTree.fromstring(metainfo(app(**changes), "2026-01-02").encode())

    def test_text_with_markup_characters_reads_back(self):
        root = self.parsed(screenshots=[{"url": "https://example.org/a.png?x=1&y=2",
                                         "caption": "<b>bold</b>"}])
        self.assertEqual(root.findtext("name"), "Tile & <Game>")
        self.assertEqual([p.text for p in root.find("description")],
                         ["First paragraph.", 'Second paragraph, with "quotes" & more.'])
        self.assertEqual(root.findtext("screenshots/screenshot/image"),
                         "https://example.org/a.png?x=1&y=2")
        self.assertEqual(root.findtext("screenshots/screenshot/caption"), "<b>bold</b>")

    def test_optional_parts(self):
        cases = [
            # (manifest changes, path, expected texts)
            ({}, "releases/release", [None]),
            ({}, "categories/category", ["Game"]),
            ({"categories": ["Game", "PuzzleGame"]}, "categories/category", ["Game", "PuzzleGame"]),
            ({"keywords": ["a&b"]}, "keywords/keyword", ["a&b"]),
            ({"contentRating": {"violence-cartoon": "mild"}}, "content_rating/content_attribute",
             ["mild"]),
            ({"homepage": "https://example.org/?a=1&b=2"}, "url", ["https://example.org/?a=1&b=2"]),
            ({}, "provides/binary", ["tile-game"]),
        ]
        for changes, path, texts in cases:
            with self.subTest(changes=changes, path=path):
                self.assertEqual([e.text for e in self.parsed(**changes).findall(path)], texts)

    def test_releases(self):
        root = self.parsed()
        self.assertEqual(root.find("releases/release").attrib,
                         {"version": "1.2.0", "date": "2026-01-02"})
        root = self.parsed(releases=[{"version": '1.1"', "date": "2025-05-05",
                                      "description": "Fixed & faster."}])
        release = root.find("releases/release")
        self.assertEqual(release.attrib["version"], '1.1"')
        self.assertEqual(release.findtext("description/p"), "Fixed & faster.")

    def test_paragraphs(self):
        self.assertEqual(paragraphs("  one\ntwo  \n \n\nthree\n"), ["one two", "three"])


if __name__ == "__main__":
    unittest.main()
