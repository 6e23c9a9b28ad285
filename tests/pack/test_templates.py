import unittest

from cabinet_pack import templates


class FillTest(unittest.TestCase):
    def test_every_field_is_needed(self):
        with self.assertRaises(KeyError):
            templates.fill("launcher.sh", SHELL="/usr/lib/x/cabinet")

    def test_values_are_taken_as_they_stand(self):
        # A backslash or a field-like text in a value is not read again.
        text = templates.fill("launcher.sh", SHELL=r"/a\1/cabinet", GAME="{{SHELL}}")
        self.assertEqual(text, '#!/bin/sh\nexec /a\\1/cabinet {{SHELL}} "$@"\n')


if __name__ == "__main__":
    unittest.main()
