import unittest

from cabinet_pack.command import default_command


class DefaultCommandTest(unittest.TestCase):
    def test_from_app_id(self):
        cases = [
            ("org.example.StarCatcher", "star-catcher"),
            ("org.example.Cat", "cat"),
            ("org.example.game2048", "game2048"),
            ("org.example.My_Game", "my-game"),
            ("org.example.HTTPGame", "httpgame"),
            ("org.example.___", ""),
        ]
        for app_id, command in cases:
            with self.subTest(app_id=app_id):
                self.assertEqual(default_command(app_id), command)


if __name__ == "__main__":
    unittest.main()
