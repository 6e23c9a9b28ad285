"""A small game as the packer's modules see it, after the shell's check."""

import copy

MANIFEST = {
    "appId": "org.example.TileGame",
    "title": "Tile & <Game>",
    "version": "1.2.0",
    "icon": "icon.svg",
    "license": "MIT",
    "summary": "Slide the tiles",
    "description": "First paragraph.\n\nSecond paragraph, with \"quotes\" & more.",
    "developer": {"name": "Tile Makers", "email": "tiles@example.org"},
}


def app(**changes):
    manifest = copy.deepcopy(MANIFEST)
    manifest.update(changes)
    return {
        "manifest": manifest,
        "app_id": manifest["appId"],
        "title": manifest["title"],
        "version": manifest["version"],
        "icon": "/nonexistent/icon.svg",
        "schemes": manifest.get("urlSchemes", []),
        "package": "org.example.tilegame",
        "command": "tile-game",
        "folders": [],
        "files": [],
        "game": "/nonexistent",
    }
