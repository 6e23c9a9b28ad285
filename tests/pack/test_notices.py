import os
import tempfile
import unittest

from debian import copyright as dep5

from cabinet_pack import notices
from fixtures import app

MIT = """MIT License

Copyright (c) 2017 The xterm.js authors

Permission is hereby granted, free of charge, to any person obtaining a copy
	of this software."""

XTERM = {"files": ["lib/xterm/*"], "holders": ["2014 The xterm.js authors",
                                               "2012 Christopher Jeffrey"],
         "license": "MIT", "licenseFile": "lib/xterm/LICENSE"}


def game_with(files, **changes):
    """An app whose game folder holds `files` ({relative path: text})."""
    folder = tempfile.mkdtemp()
    for relative, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, relative)), exist_ok=True)
        with open(os.path.join(folder, relative), "w") as f:
            f.write(text)
    packed = app(**changes)
    packed["game"] = folder
    return packed


def license_paragraph(parsed, license_id):
    found = [p for p in parsed.all_license_paragraphs() if p.license.synopsis == license_id]
    assert len(found) == 1, f"{len(found)} License paragraphs for {license_id}"
    return found[0]


class NoticesTest(unittest.TestCase):
    def test_licence_text(self):
        with tempfile.TemporaryDirectory() as game:
            cases = [
                ({"license": "GPL-3.0-or-later"}, None, [
                    " On Debian systems, the full text of the licence is in",
                    " /usr/share/common-licenses/GPL-3."]),
                ({"license": "LicenseRef-Proprietary"}, None,
                 [" The game's own files state the licence's terms."]),
                ({"license": "MIT"}, "Terms.\n\nMore terms.\n", [" Terms.", " .", " More terms."]),
            ]
            for changes, licence_file, expected in cases:
                with self.subTest(changes=changes):
                    packed = app(**changes)
                    packed["game"] = game
                    path = os.path.join(game, "LICENSE")
                    if licence_file:
                        with open(path, "w") as f:
                            f.write(licence_file)
                    elif os.path.exists(path):
                        os.remove(path)
                    self.assertEqual(notices.license_text(packed, changes["license"]), expected)

    def test_project_licence_joins_the_game_s_and_the_libraries(self):
        cases = [
            ("MIT", [], "MIT"),
            ("GPL-3.0-or-later", [XTERM], "GPL-3.0-or-later AND MIT"),
            ("MIT", [XTERM], "MIT"),
            ("MIT OR Apache-2.0", [XTERM], "(MIT OR Apache-2.0) AND MIT"),
            ("AGPL-3.0-only AND MIT", [dict(XTERM, license="BSD-3-Clause")],
             "AGPL-3.0-only AND MIT AND BSD-3-Clause"),
            ("AGPL-3.0-only AND MIT", [XTERM], "AGPL-3.0-only AND MIT"),
            ("(MIT OR Apache-2.0) AND CC-BY-4.0", [dict(XTERM, license="Apache-2.0 OR MIT")],
             "(MIT OR Apache-2.0) AND CC-BY-4.0 AND (Apache-2.0 OR MIT)"),
        ]
        for game, libraries, expected in cases:
            with self.subTest(game=game):
                self.assertEqual(notices.project_license({"license": game,
                                                          "libraries": libraries}), expected)

    def test_licence_ids(self):
        self.assertEqual(notices.license_ids("(MIT OR Apache-2.0) AND GPL-2.0-or-later WITH "
                                             "Classpath-exception-2.0 AND MIT"),
                         ["MIT", "Apache-2.0", "GPL-2.0-or-later"])

    def test_copyright_reads_as_dep5_with_a_paragraph_per_library(self):
        packed = game_with({"lib/xterm/LICENSE": MIT, "lib/xterm/xterm.js": "",
                            "LICENSE": "Game terms."},
                           license="GPL-3.0-or-later", libraries=[XTERM])
        parsed = dep5.Copyright(notices.copyright_file(packed, "2026").splitlines(True))
        self.assertEqual(list(parsed.header.upstream_contact), ["Tile Makers <tiles@example.org>"])
        self.assertEqual(parsed.find_files_paragraph("index.html").license.synopsis,
                         "GPL-3.0-or-later")
        self.assertEqual(parsed.find_files_paragraph("index.html").copyright, "2026 Tile Makers")
        xterm = parsed.find_files_paragraph("lib/xterm/xterm.js")
        self.assertEqual(xterm.license.synopsis, "MIT")
        self.assertEqual([line.strip() for line in xterm.copyright.splitlines()],
                         ["2014 The xterm.js authors", "2012 Christopher Jeffrey"])
        self.assertEqual(license_paragraph(parsed, "MIT").license.text,
                         MIT.expandtabs())
        self.assertEqual(license_paragraph(parsed, "GPL-3.0-or-later").license.text,
                         "Game terms.")
        self.assertEqual(notices.carried_license_files(packed), {"LICENSE", "lib/xterm/LICENSE"})

    def test_a_compound_game_licence_quotes_the_game_s_licence_files(self):
        packed = game_with({"LICENSE": "AGPL terms.", "COPYING": "MIT terms."},
                           license="AGPL-3.0-only AND MIT")
        text = notices.copyright_file(packed, "2026")
        parsed = dep5.Copyright(text.splitlines(True))
        game = parsed.find_files_paragraph("index.html")
        self.assertEqual(game.license.synopsis, "AGPL-3.0-only AND MIT")
        self.assertIn("AGPL terms.", game.comment)
        self.assertIn("MIT terms.", game.comment)
        # Each licence named has its paragraph; neither takes a file it may not hold.
        for license_id in ("AGPL-3.0-only", "MIT"):
            self.assertEqual(license_paragraph(parsed, license_id).license.text,
                             "The game's own files state the licence's terms.")


if __name__ == "__main__":
    unittest.main()
