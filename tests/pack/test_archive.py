import subprocess
import unittest

from cabinet_pack import archive
from fixtures import app


class ArchiveLauncherTest(unittest.TestCase):
    def test_launcher_is_sh_with_the_game_s_names(self):
        script = archive.launcher(app())
        self.assertNotIn("{{", script)
        self.assertIn("app_id=org.example.TileGame\n", script)
        subprocess.run(["sh", "-n"], input=script, text=True, check=True)

    def test_name(self):
        self.assertEqual(archive.archive_name(app()), "org.example.TileGame-1.2.0-linux-x86_64")


if __name__ == "__main__":
    unittest.main()
