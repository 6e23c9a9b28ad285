"""The game folder's files: scanned once, refused when they cannot ship as
plain files and folders, copied with plain modes."""

import os
import re
import shutil
import stat

from .errors import PackError


def describe_special(mode):
    for test, name in ((stat.S_ISFIFO, "a named pipe"), (stat.S_ISSOCK, "a socket"),
                       (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device")):
        if test(mode):
            return name
    return "no file or folder"


def scan_game(game):
    """The game's files as (folders, [(relative path, source)]), hidden ones
    left out."""
    files, folders = [], []

    def walk(folder, relative):
        try:
            entries = sorted(os.scandir(folder), key=lambda e: e.name)
        except OSError as e:
            raise PackError(f"{folder}: cannot be read: {e.strerror}")
        for entry in entries:
            name = entry.name
            if name.startswith("."):
                continue
            path = os.path.join(folder, name)
            rel = os.path.join(relative, name) if relative else name
            if re.search(r"[\x00-\x1f\x7f\\]", name):
                raise PackError(f"{path!r}: its name holds a control character or a backslash")
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                target = os.path.realpath(path)
                if os.path.commonpath([target, game]) != game:
                    raise PackError(f"{path}: a link out of the game folder (to {target})")
                if not os.path.exists(target):
                    raise PackError(f"{path}: a link to nothing")
                if os.path.isdir(target):
                    raise PackError(f"{path}: a link to a folder: ship the folder itself")
                info = os.stat(path)
            if stat.S_ISDIR(info.st_mode):
                folders.append(rel)
                walk(path, rel)
            elif stat.S_ISREG(info.st_mode):
                try:
                    with open(path, "rb") as f:
                        f.read(1)
                except OSError as e:
                    raise PackError(f"{path}: cannot be read: {e.strerror}")
                files.append((rel, path))
            else:
                raise PackError(f"{path}: {describe_special(info.st_mode)}, not a file")

    walk(game, "")
    return folders, files


def copy_game(app, target, leave_out=()):
    """The game's files with plain modes, as scanned, but those `leave_out`
    names (paths relative to the game folder)."""
    os.makedirs(target, mode=0o755, exist_ok=True)
    for folder in app["folders"]:
        os.makedirs(os.path.join(target, folder), mode=0o755, exist_ok=True)
    for relative, source in app["files"]:
        if relative in leave_out:
            continue
        destination = os.path.join(target, relative)
        shutil.copyfile(source, destination)
        os.chmod(destination, 0o644)
