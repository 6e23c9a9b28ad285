import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from cabinet_pack.metainfo import check_metainfo, metainfo, paragraphs, xml_unsafe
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



class CheckMetainfoTest(unittest.TestCase):
    def check(self, text):
        with tempfile.TemporaryDirectory() as folder:
            return check_metainfo(text, folder, "org.example.TileGame")

    def test_text_xml_cannot_carry_is_refused(self):
        for title in ("non\ufffecharacter", "non\uffffcharacter", "bell\x07", "escape\x1b[2J"):
            with self.subTest(title=title):
                problems, _ = self.check(metainfo(app(title=title), "2026-01-02"))
                self.assertEqual(len(problems), 1)
                self.assertIn("would not be well-formed XML", problems[0])

    def test_keys_whose_text_xml_cannot_carry_are_named(self):
        manifest = app(title="a\ufffeb", developer={"name": "x\x01", "email": "a@b.example"},
                       releases=[{"version": "1", "date": "2026-01-01", "description": "\ud800"}],
                       summary="tab\tand line\nand \U0001f600")["manifest"]
        self.assertEqual(xml_unsafe(manifest), [
            'cabinet.json: "title" holds U+FFFE, which the metainfo (XML) cannot carry',
            'cabinet.json: "developer.name" holds U+0001, which the metainfo (XML) cannot carry',
            'cabinet.json: "releases[0].description" holds U+D800, which the metainfo (XML) '
            "cannot carry",
        ])

    @unittest.skipUnless(shutil.which("appstreamcli"), "appstreamcli is not installed")
    def test_appstreamcli_errors_refuse_its_remarks_warn(self):
        problems, warnings = self.check(metainfo(app(), "2026-01-02"))
        self.assertEqual(problems, [])
        self.assertFalse(any("cid-contains-uppercase-letter" in w for w in warnings))
        no_launchable = "\n".join(line for line in metainfo(app(), "2026-01-02").splitlines()
                                  if "<launchable" not in line)
        problems, _ = self.check(no_launchable)
        self.assertEqual(len(problems), 1)
        self.assertIn("desktop-app-launchable-missing", problems[0])


if __name__ == "__main__":
    unittest.main()
