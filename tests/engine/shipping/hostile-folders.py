#!/usr/bin/python3
"""Hostile game folders: cabinet-pack refuses each with one line naming the
item and the reason, exit status 2, and leaves OUT_DIR as it was (or makes
none). Runs the packer as nobody when root, since root reads any file.

  hostile-folders.py CABINET-PACK GAME_DIR
"""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import zlib

pack, bundled = sys.argv[1:3]
tmp = tempfile.mkdtemp()
os.chmod(tmp, 0o1777)  # the packer, as nobody, may make OUT_DIR here
as_other = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.getuid() == 0 else []
failed = 0
with open(os.path.join(bundled, "cabinet.json")) as f:
    base = json.load(f)


def small_png(path):
    side = 64
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff\x80\x00" * side for _ in range(side))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def mkfifo(game):
    os.mkfifo(os.path.join(game, "music.ogg"))


def mksocket(game):
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(game, "server.sock"))
    s.close()


def unreadable_file(game):
    with open(os.path.join(game, "level.json"), "w") as f:
        f.write("{}")
    os.chmod(os.path.join(game, "level.json"), 0)


def unreadable_folder(game):
    os.makedirs(os.path.join(game, "levels"))
    os.chmod(os.path.join(game, "levels"), 0)


def link_out(game):
    os.symlink("/etc/passwd", os.path.join(game, "passwd.txt"))


def link_up(game):
    with open(os.path.join(tmp, "secret.txt"), "w") as f:
        f.write("secret")
    os.symlink("../secret.txt", os.path.join(game, "secret.txt"))


def link_nowhere(game):
    os.symlink("missing.png", os.path.join(game, "art.png"))


def link_folder(game):
    os.makedirs(os.path.join(game, "art"))
    os.symlink("art", os.path.join(game, "sprites"))


def newline_name(game):
    with open(os.path.join(game, "a\nb.js"), "w") as f:
        f.write("")


def manifest(**changes):
    def apply(game):
        m = dict(base)
        m.update(changes)
        with open(os.path.join(game, "cabinet.json"), "w") as f:
            json.dump(m, f)
    return apply


def small_icon(game):
    small_png(os.path.join(game, "small.png"))
    manifest(icon="small.png")(game)


def text_icon(game):
    with open(os.path.join(game, "icon.png"), "w") as f:
        f.write("not an image")
    manifest(icon="icon.png")(game)


# (case, what to do to a copy of the bundled game, words the line holds)
rows = [
    ("a 300-character app id", manifest(appId="org.example." + "a" * 288), '"appId" must be at most 255'),
    ("a 200-character app id", manifest(appId="org.example." + "a" * 188), '"appId" is too long'),
    ("a named pipe", mkfifo, "music.ogg: a named pipe, not a file"),
    ("a socket", mksocket, "server.sock: a socket, not a file"),
    ("an unreadable file", unreadable_file, "level.json: cannot be read: Permission denied"),
    ("an unreadable folder", unreadable_folder, "levels: cannot be read: Permission denied"),
    ("a link out of the folder", link_out, "passwd.txt: a link out of the game folder (to /etc/passwd)"),
    ("a link to the folder's parent", link_up, "secret.txt: a link out of the game folder"),
    ("a link to nothing", link_nowhere, "art.png: a link to nothing"),
    ("a link to a folder", link_folder, "sprites: a link to a folder"),
    ("a file name with a line break", newline_name, "its name holds a control character"),
    ("a PNG icon under 256 px", small_icon, '"icon": cannot use'),
    ("an icon that is no image", text_icon, '"icon": cannot use'),
    ("no developer", manifest(developer=None), '"developer" must be an object'),
]
for name, make, words in rows:
    game = os.path.join(tmp, "game")
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(bundled, game, ignore=shutil.ignore_patterns(".*"))
    make(game)
    results = []
    for out_exists in (True, False):
        out = os.path.join(tmp, "out")
        if os.path.isdir(out):
            shutil.rmtree(out)
        if out_exists:
            os.makedirs(out)
            with open(os.path.join(out, "earlier.txt"), "w") as f:
                f.write("kept")
            os.chmod(out, 0o777)
        done = subprocess.run(as_other + [pack, game, out], capture_output=True, text=True)
        lines = done.stderr.strip().splitlines()
        left = sorted(os.listdir(out)) if os.path.isdir(out) else None
        ok = (done.returncode == 2 and len(lines) == 1 and lines[0].startswith("cabinet-pack: ")
              and words in lines[0] and left == (["earlier.txt"] if out_exists else None))
        results.append((ok, f"{done.stderr.strip()!r} ({done.returncode}), OUT_DIR holds {left}"))
    ok = all(r[0] for r in results)
    why = "; ".join(r[1] for r in results if not r[0])
    print(f"CABINET-TEST {'PASS' if ok else 'FAIL'} cabinet-pack refuses {name}{'' if ok else ': ' + why}")
    failed |= not ok
    for folder, dirs, _ in os.walk(game):
        for d in dirs:
            os.chmod(os.path.join(folder, d), 0o755)

shutil.rmtree(tmp, ignore_errors=True)
sys.exit(failed)
