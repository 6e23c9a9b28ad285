import json
import unittest

from cabinet_pack.flatpak import manifest_text

try:
    import yaml
except ImportError:  # Debian's python3-yaml; the JSON reading is checked anyway
    yaml = None


class ManifestTextTest(unittest.TestCase):
    def test_reads_back_as_json_and_as_yaml(self):
        manifest = {"app-id": "org.example.TileGame", "finish-args": ["--share=ipc"],
                    "modules": [{"name": "game", "build-commands": ["echo 'a: b' # c"],
                                 "sources": [], "config-opts": {}}],
                    "odd": "tab\tline\nnel\x85del\x7fsep\u2028non\ufffe wide\U0001f600 \"q\" \\"}
        text = manifest_text(manifest)
        first, rest = text.split("\n", 1)
        self.assertTrue(first.startswith("# Build: flatpak-builder "))
        self.assertIn("org.example.TileGame.flatpak.yml", first)
        self.assertEqual(json.loads(rest), manifest)
        if yaml:
            self.assertEqual(yaml.safe_load(text), manifest)


if __name__ == "__main__":
    unittest.main()
