import unittest

from cabinet_pack.errors import PackError, printable


class PrintableTest(unittest.TestCase):
    def test_controls_are_escaped_the_rest_kept(self):
        cases = [
            ("plain words", "plain words"),
            ("\x1b]52;c;AAAA\x07\x1b[2J", "\\u001b]52;c;AAAA\\u0007\\u001b[2J"),
            ("line\nforged", "line\\nforged"),
            ("tab\tcr\r", "tab\\tcr\\r"),
            ("del\x7f c1\x9b", "del\\u007f c1\\u009b"),
            ("sep\u2028par\u2029", "sep\\u2028par\\u2029"),
            ("é ✓ \U0001f600", "é ✓ \U0001f600"),
        ]
        for text, shown in cases:
            with self.subTest(text=text):
                self.assertEqual(printable(text), shown)

    def test_a_refusal_holds_every_problem(self):
        refusal = PackError("one", "two")
        self.assertEqual(refusal.problems, ["one", "two"])
        self.assertEqual(str(refusal), "one; two")


if __name__ == "__main__":
    unittest.main()
