import gzip
import unittest

from cabinet_pack import debian
from cabinet_pack.files import gzipped
from fixtures import app


class DebianTest(unittest.TestCase):
    def test_manual_page_escapes_roff(self):
        page = debian.manual_page(app(summary="fast - and\\slow", title="'quoted"))
        lines = page.splitlines()
        self.assertEqual(lines[0], '.TH TILE\\-GAME 6 "" "1.2.0" "Games"')
        self.assertIn("tile\\-game \\- fast \\- and\\eslow", lines)
        # Only the template's own requests start a line.
        self.assertEqual([line.split()[0] for line in lines if line[:1] in ".'"],
                         [".TH", ".SH", ".SH", ".B", ".SH", ".SH", ".TP", ".I"])

    def test_control_description_paragraphs(self):
        lines = debian.control_description(app(description="one " * 30 + "\n\nTwo."))
        self.assertEqual(lines[0], "Description: Slide the tiles")
        self.assertTrue(all(line.startswith(" ") and len(line) <= 79 for line in lines[1:]))
        self.assertEqual(lines[-2:], [" .", " Two."])

    def test_gzipped_is_the_same_every_time(self):
        self.assertEqual(gzipped("text"), gzipped("text"))
        self.assertEqual(gzip.decompress(gzipped("text")), b"text")


if __name__ == "__main__":
    unittest.main()
