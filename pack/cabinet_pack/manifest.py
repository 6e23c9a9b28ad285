"""The game as packing needs it: the manifest as the shell reads it, the keys
packing needs on top, the launcher's name and the game's files, all checked
before anything is written."""

import json
import os
import re
import subprocess
import sys

from .command import check_command, default_command
from .errors import PackError
from .gamefiles import scan_game

# File names in OUT_DIR hold the app id: it must leave room in NAME_MAX.
MAX_APP_ID = 128
NEEDED = ("appId", "title", "version", "icon", "developer", "license", "summary", "description")


def shell_manifest(tools, game):
    """The manifest as the shell reads it, or the shell's own refusal."""
    found = subprocess.run([tools.path("cabinet"), "--check-manifest", game],
                           capture_output=True, text=True)
    lines = [line for line in found.stderr.splitlines() if line.strip()]
    if found.returncode != 0:
        words = lines[0] if lines else f"exit status {found.returncode}"
        raise PackError(words.removeprefix("cabinet: "))
    warnings = [line.removeprefix("cabinet: ") for line in lines]
    return json.loads(found.stdout), warnings


def package_name(app_id):
    package = re.sub(r"[^a-z0-9.+-]", "-", app_id.lower())
    if not re.match(r"^[a-z0-9]", package):
        package = "game-" + package
    return package


def read_game(tools, game):
    """Everything packing needs, checked before anything is written."""
    if not os.path.isdir(game):
        raise PackError(f"{game}: no folder")
    manifest, warnings = shell_manifest(tools, game)
    for key in NEEDED:
        if key in manifest:
            continue
        if key == "developer":
            raise PackError('cabinet.json: "developer" is needed to ship the game (stores and the '
                            'package name its maintainer): add "developer": {"name": "...", '
                            '"email": "..."}')
        raise PackError(f'cabinet.json: "{key}" is needed to ship the game')
    app_id = manifest["appId"]
    if len(app_id) > MAX_APP_ID:
        raise PackError(f'cabinet.json: "appId" is too long to name the files packed from it: '
                        f"{len(app_id)} characters, at most {MAX_APP_ID}")
    icon = os.path.realpath(os.path.join(game, manifest["icon"]))
    if os.path.commonpath([icon, game]) != game or not os.path.isfile(icon):
        raise PackError(f'cabinet.json: the icon "{manifest["icon"]}" is no file inside the game '
                        "folder")
    package = package_name(app_id)
    command = manifest.get("command") or default_command(app_id)
    if not command:
        raise PackError('cabinet.json: "appId" gives no command name: set "command"')
    check_command(command, package, "command" in manifest)
    folders, files = scan_game(game)
    for warning in warnings:
        print(f"cabinet-pack: warning: {warning}", file=sys.stderr)
    return {
        "manifest": manifest,
        "app_id": app_id,
        "title": manifest["title"],
        "version": manifest["version"],
        "icon": icon,
        "schemes": manifest.get("urlSchemes", []),
        "package": package,
        "command": command,
        "folders": folders,
        "files": files,
        "game": game,
    }
