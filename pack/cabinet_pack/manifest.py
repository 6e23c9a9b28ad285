"""The game as packing needs it: the manifest as the shell reads it, the keys
packing needs on top, the launcher's name and the game's files, all checked
before anything is written, every problem found reported at once."""

import json
import os
import re
import subprocess

from .command import check_command, default_command
from .errors import PackError, ToolError, one_line
from .gamefiles import scan_game
from .metainfo import xml_unsafe

def shell_keys(tools):
    """The shell's key declarations (`cabinet --manifest-keys`), by path: the
    rules packing adds (which keys it needs, the app id's length) are theirs."""
    found = subprocess.run([tools.path("cabinet"), "--manifest-keys"], capture_output=True,
                           text=True)
    try:
        keys = {key["key"]: key for key in json.loads(found.stdout)}
    except (ValueError, TypeError, KeyError):
        raise ToolError(f"cabinet --manifest-keys answered no list of keys (exit status "
                        f"{found.returncode}): {one_line(found.stderr)}")
    return keys


def shell_check(tools, game):
    """(manifest, problems) as `cabinet --check-manifest` answers: the keys
    the shell accepted, and every problem as {"key", "level", "message"}."""
    found = subprocess.run([tools.path("cabinet"), "--check-manifest", game],
                           capture_output=True, text=True)
    try:
        answer = json.loads(found.stdout)
    except ValueError:
        answer = None
    if not isinstance(answer, dict) or not isinstance(answer.get("problems"), list):
        raise ToolError(f"cabinet --check-manifest answered no report (exit status "
                        f"{found.returncode}): {one_line(found.stderr)}")
    return answer.get("manifest") or {}, answer["problems"]


def problem_line(problem):
    """A problem of the shell's as one line of the packer's refusal."""
    message = str(problem.get("message", ""))
    return f"cabinet.json: {message}" if problem.get("key") else message


def package_name(app_id):
    package = re.sub(r"[^a-z0-9.+-]", "-", app_id.lower())
    if not re.match(r"^[a-z0-9]", package):
        package = "game-" + package
    return package


def needed_problem(key):
    if key == "developer":
        return ('cabinet.json: "developer" is needed to ship the game (stores and the package '
                'name its maintainer): add "developer": {"name": "...", "email": "..."}')
    return f'cabinet.json: "{key}" is needed to ship the game'


def library_problems(manifest, files):
    """What the libraries' entries name that the game folder does not hold."""
    problems = []
    paths = {relative for relative, _ in files}
    for lib in manifest.get("libraries", []):
        for pattern in lib["files"]:
            if re.search(r"\s", pattern):
                problems.append(f'cabinet.json: "libraries.files": "{pattern}" holds a space: '
                                "write ? for it (the copyright file splits at spaces)")
            # The copyright file's patterns: * and ? match any characters, / too.
            elif not any(re.fullmatch(re.escape(pattern).replace(r"\*", ".*")
                                      .replace(r"\?", "."), path, re.S) for path in paths):
                problems.append(f'cabinet.json: "libraries.files": "{pattern}" matches no file '
                                "of the game")
        if lib["licenseFile"] not in paths:
            problems.append(f'cabinet.json: "libraries.licenseFile": "{lib["licenseFile"]}" is '
                            "no file in the game folder")
    return problems


def read_game(tools, game):
    """Everything packing needs, checked before anything is written, with
    "problems": every one found (a PackError when nothing more can be read)."""
    if not os.path.isdir(game):
        raise PackError(f"{game}: no folder")
    manifest, shell_problems = shell_check(tools, game)
    # The packer ships what the shell runs, and refuses what it only warns of.
    problems = [problem_line(p) for p in shell_problems]
    if any(not p.get("key") and p.get("level") == "error" for p in shell_problems):
        raise PackError(*problems)  # no manifest to check further
    faulty = {str(p.get("key", "")).split(".")[0] for p in shell_problems}
    keys = shell_keys(tools)
    needed = [path for path, key in keys.items() if key.get("neededToShip")]
    problems += [needed_problem(k) for k in needed if k not in manifest and k not in faulty]

    app_id = manifest.get("appId")
    package = command = icon = None
    if app_id:
        # File names in OUT_DIR hold the app id: it must leave room in NAME_MAX.
        longest = keys["appId"]["longestToShip"]
        if len(app_id) > longest:
            problems.append(f'cabinet.json: "appId" is too long to name the files packed from it: '
                            f"{len(app_id)} characters, at most {longest}")
        package = package_name(app_id)
        command = manifest.get("command") or default_command(app_id)
        if not command:
            problems.append('cabinet.json: "appId" gives no command name: set "command"')
        elif "command" not in faulty:  # the shell's problem with it is the one to mend
            try:
                check_command(command, package, "command" in manifest)
            except PackError as e:
                problems += e.problems
    if "icon" in manifest and "icon" not in faulty:
        icon = os.path.realpath(os.path.join(game, manifest["icon"]))
        if os.path.commonpath([icon, game]) != game or not os.path.isfile(icon):
            problems.append(f'cabinet.json: the icon "{manifest["icon"]}" is no file inside the '
                            "game folder")
            icon = None
    try:
        folders, files = scan_game(game)
    except PackError as e:
        problems += e.problems
        folders, files = [], []
    problems += library_problems(manifest, files)
    problems += xml_unsafe(manifest)
    return {
        "problems": list(dict.fromkeys(problems)),
        "manifest": manifest,
        "app_id": app_id,
        "title": manifest.get("title"),
        "version": manifest.get("version"),
        "icon": icon,
        "schemes": manifest.get("urlSchemes", []),
        "package": package,
        "command": command,
        "folders": folders,
        "files": files,
        "game": game,
        "keys": keys,
    }
