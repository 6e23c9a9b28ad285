import os
import tempfile
import unittest

from cabinet_pack.errors import ToolError
from cabinet_pack.tools import Tools, run


class ToolsTest(unittest.TestCase):
    def test_beside_the_script_first_then_installed(self):
        with tempfile.TemporaryDirectory() as here, tempfile.TemporaryDirectory() as prefix:
            installed = {name: os.path.join(prefix, name)
                         for name in ("cabinet", "extension", "icons", "source")}
            tools = Tools(here, installed, "1.0")
            with self.assertRaises(ToolError) as missing:
                tools.path("cabinet")
            self.assertIn("is Cabinet built?", str(missing.exception))
            open(installed["cabinet"], "w").close()
            self.assertEqual(tools.path("cabinet"), installed["cabinet"])
            open(os.path.join(here, "cabinet"), "w").close()
            self.assertEqual(tools.path("cabinet"), os.path.join(here, "cabinet"))
            os.makedirs(os.path.join(here, "web-extensions"))
            beside = os.path.join(here, "web-extensions", "libcabinet-web-extension.so")
            open(beside, "w").close()
            self.assertEqual(tools.path("extension"), beside)

    def test_a_failing_tool_is_one_line(self):
        cases = [
            (["sh", "-c", "echo 'first\nsecond' >&2; exit 3"], "sh failed (3): first second"),
            (["no-such-program-here"], "no-such-program-here is not installed"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                with self.assertRaises(ToolError) as failed:
                    run(args)
                self.assertEqual(str(failed.exception), words)


if __name__ == "__main__":
    unittest.main()
