import os
import subprocess
import tempfile
import unittest

from cabinet_pack import templates


class FillTest(unittest.TestCase):
    def test_every_field_is_needed(self):
        with self.assertRaises(KeyError):
            templates.fill("launcher.sh", SHELL="/usr/lib/x/cabinet")

    def test_values_are_taken_as_they_stand(self):
        # A backslash or a field-like text in a value is not read again.
        text = templates.fill("launcher.sh", SHELL=r"/a\1/cabinet", GAME="{{SHELL}}")
        self.assertTrue(text.endswith('\nexec /a\\1/cabinet --launcher "${0##*/}" {{SHELL}} "$@"\n'),
                        text)



class LauncherTest(unittest.TestCase):
    """The installed command runs the shell as the game's launcher, named as
    it was called, with the player's arguments after the game."""

    def test_the_shell_learns_the_command_s_name(self):
        with tempfile.TemporaryDirectory() as top:
            shell = os.path.join(top, "cabinet")
            with open(shell, "w") as f:
                f.write('#!/bin/sh\nprintf "%s\\n" "$@"\n')
            command = os.path.join(top, "star-catcher")
            with open(command, "w") as f:
                f.write(templates.fill("launcher.sh", SHELL=shell, GAME="/usr/share/x/game"))
            for path in (shell, command):
                os.chmod(path, 0o755)
            rows = [
                (["--help"], ["--launcher", "star-catcher", "/usr/share/x/game", "--help"]),
                (["--windowed", "a b://c"],
                 ["--launcher", "star-catcher", "/usr/share/x/game", "--windowed", "a b://c"]),
            ]
            for args, expected in rows:
                run = subprocess.run([command] + args, capture_output=True, text=True, check=True)
                self.assertEqual(run.stdout.split("\n")[:-1], expected, args)


if __name__ == "__main__":
    unittest.main()
