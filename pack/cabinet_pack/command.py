"""The launcher's name: from "command", else the app id; never one a command
on this machine or a Debian package already has."""

import os
import re
import subprocess

from .errors import PackError

# Command folders whose names a launcher must not take.
COMMAND_DIRS = ["/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin",
                "/usr/games", "/usr/local/games"]


def default_command(app_id):
    last = app_id.rsplit(".", 1)[-1]
    last = re.sub(r"([a-z0-9])([A-Z])", r"\1-\2", last).lower()
    return re.sub(r"[^a-z0-9+]+", "-", last).strip("-")


def owners(paths):
    """dpkg's owners of each path, as {path: {package, ...}}."""
    found = subprocess.run(["dpkg-query", "-S"] + paths, capture_output=True, text=True)
    owned = {}
    for line in found.stdout.splitlines():
        if ": " not in line or line.startswith("diversion "):
            continue
        packages, path = line.split(": ", 1)
        owned.setdefault(path, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return owned


def check_command(command, package, from_key):
    """Refuses a launcher name that a command or a packaged file already has."""
    what = f'"command" "{command}"' if from_key else f'the command "{command}" (from "appId")'
    fix = 'set "command" to a name of the game\'s own'
    search = os.environ.get("PATH", "").split(os.pathsep) + COMMAND_DIRS
    # Only absolute folders: a relative one names a different place for every caller.
    candidates = [os.path.join(d, command) for d in dict.fromkeys(search) if d.startswith("/")]
    owned = owners(candidates)
    for path, packages in owned.items():
        if packages - {package}:
            raise PackError(f"cabinet.json: {what} is taken: {path} belongs to "
                            f"{', '.join(sorted(packages))}; {fix}")
    for path in candidates:
        if os.path.lexists(path) and os.path.realpath(path) not in owned and path not in owned:
            raise PackError(f"cabinet.json: {what} is taken: {path} is on this machine; {fix}")
    # A Debian package of that name, installed or not, most likely brings a
    # command of that name (2048, sl, ...): apt's own index says so offline.
    if command != package and debian_package_exists(command):
        raise PackError(f"cabinet.json: {what} is taken: Debian's package {command} has that "
                        f"name (installed here or not); {fix}")


def debian_package_exists(name):
    found = subprocess.run(["apt-cache", "policy", name], capture_output=True, text=True)
    candidate = re.search(r"^\s*Candidate: (.+)$", found.stdout, re.M)
    return bool(candidate) and candidate.group(1).strip() != "(none)"
