import json
import os
import sys
import tempfile
import unittest
from unittest import mock

from cabinet_pack.errors import PackError, ToolError
from cabinet_pack.manifest import read_game
from fixtures import MANIFEST


# What `cabinet --manifest-keys` says of the keys packing looks at.
KEYS = json.dumps(
    [{"key": key, "neededToShip": True} for key in
     ("title", "version", "icon", "developer", "license", "summary", "description")]
    + [{"key": "appId", "neededToShip": True, "longestToShip": 128}])


class FakeShell:
    """A `cabinet` that answers --check-manifest with a given output, and
    --manifest-keys with `keys`."""

    def __init__(self, folder, stdout, stderr="", status=0, keys=KEYS):
        self.script = os.path.join(folder, "cabinet")
        with open(self.script, "w") as f:
            f.write(f"#!{sys.executable}\nimport sys\n"
                    f"if sys.argv[1] == '--manifest-keys':\n"
                    f"    sys.stdout.write({keys!r})\n    sys.exit(0)\n"
                    f"sys.stdout.write({stdout!r})\n"
                    f"sys.stderr.write({stderr!r})\nsys.exit({status})\n")
        os.chmod(self.script, 0o755)

    def path(self, name):
        return self.script


class ReadGameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.game = os.path.join(self.tmp.name, "game")
        os.makedirs(self.game)
        for name in ("index.html", "icon.svg"):
            open(os.path.join(self.game, name), "w").close()
        self.manifest = dict(MANIFEST, command="table-game-of-tiles")

    def tearDown(self):
        self.tmp.cleanup()

    # The launcher-name check asks dpkg and apt (engine.shipping.manifests
    # covers it): left out here for speed.
    def problems(self, stdout, stderr="", status=0):
        with mock.patch("cabinet_pack.manifest.check_command"):
            try:
                return read_game(FakeShell(self.tmp.name, stdout, stderr, status),
                                 self.game)["problems"]
            except PackError as refused:
                return refused.problems

    def report(self, manifest, *problems):
        return json.dumps({"manifest": manifest, "problems": [
            {"key": key, "level": level, "store": False, "message": message}
            for key, level, message in problems]})

    def test_every_problem_at_once_the_shell_s_first(self):
        manifest = {k: v for k, v in self.manifest.items() if k not in ("version", "license")}
        problems = self.problems(self.report(
            manifest, ("window.fullScreen", "warning",
                       'unknown key "window.fullScreen" (did you mean "window.fullscreen"?)'),
            ("categories", "warning", '"categories": "Gaem" is no category')), status=0)
        self.assertEqual(problems, [
            'cabinet.json: unknown key "window.fullScreen" (did you mean "window.fullscreen"?)',
            'cabinet.json: "categories": "Gaem" is no category',
            'cabinet.json: "version" is needed to ship the game',
            'cabinet.json: "license" is needed to ship the game',
        ])

    def test_a_key_the_shell_refused_is_not_called_missing(self):
        manifest = {k: v for k, v in self.manifest.items() if k not in ("icon", "developer")}
        problems = self.problems(self.report(
            manifest, ("icon", "error", 'the icon "x.svg" is no file'),
            ("developer.email", "warning", '"developer.email" is no address')), status=2)
        self.assertEqual(problems, ['cabinet.json: the icon "x.svg" is no file',
                                    'cabinet.json: "developer.email" is no address'])

    def test_an_unreadable_manifest_is_the_one_problem(self):
        problems = self.problems(self.report(
            {}, ("", "error", f"cannot read {self.game}/cabinet.json: Permission denied")), status=2)
        self.assertEqual(problems, [f"cannot read {self.game}/cabinet.json: Permission denied"])

    def test_a_shell_without_a_report_is_a_tool_failure(self):
        with self.assertRaises(ToolError) as failed:
            read_game(FakeShell(self.tmp.name, "{}", "cabinet: crashed\n", 134), self.game)
        self.assertIn("answered no report (exit status 134): cabinet: crashed", str(failed.exception))

    def test_the_keys_needed_are_the_shell_s(self):
        keys = json.dumps([{"key": "appId", "longestToShip": 128},
                           {"key": "homepage", "neededToShip": True}])
        manifest = {k: v for k, v in self.manifest.items() if k != "homepage"}
        with mock.patch("cabinet_pack.manifest.check_command"):
            app = read_game(FakeShell(self.tmp.name, self.report(manifest), keys=keys),
                            self.game)
        self.assertEqual(app["problems"], ['cabinet.json: "homepage" is needed to ship the game'])

    def test_a_shell_without_a_key_list_is_a_tool_failure(self):
        with self.assertRaises(ToolError) as failed:
            read_game(FakeShell(self.tmp.name, self.report(self.manifest), keys="oops"),
                      self.game)
        self.assertIn("--manifest-keys answered no list of keys", str(failed.exception))

    def test_a_clean_manifest_reads(self):
        with mock.patch("cabinet_pack.manifest.check_command") as check_command:
            app = read_game(FakeShell(self.tmp.name, self.report(self.manifest)), self.game)
        check_command.assert_called_once_with("table-game-of-tiles", "org.example.tilegame", True)
        self.assertEqual((app["package"], app["command"]), ("org.example.tilegame",
                                                            "table-game-of-tiles"))
        self.assertEqual(sorted(rel for rel, _ in app["files"]), ["icon.svg", "index.html"])
        self.assertEqual(app["problems"], [])


if __name__ == "__main__":
    unittest.main()
