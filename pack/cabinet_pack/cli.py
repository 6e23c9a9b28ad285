"""cabinet-pack GAME_DIR OUT_DIR [--gnome-runtime VERSION] [--maintainer "NAME <EMAIL>"]
cabinet-pack --check GAME_DIR

Makes, from a game folder and its cabinet.json, what a player installs:
  OUT_DIR/NAME_VERSION_ARCH.deb                 a Debian package
  OUT_DIR/APPID-VERSION-linux-x86_64.tar.gz     a folder that runs from anywhere
  OUT_DIR/APPID.flatpak.yml                     a Flatpak manifest (+ APPID.flatpak/)
--check only checks the game folder as packing would. A refusal is one line
naming the item and the reason, with exit status 2; OUT_DIR then holds
nothing of this run.
"""

import argparse
import datetime
import os
import re
import shutil
import sys
import tempfile

from .archive import make_archive
from .debian import make_deb
from .errors import EXIT_REFUSED, PackError, ToolError, one_line
from .flatpak import GNOME_RUNTIME, make_flatpak
from .icons import make_icons
from .manifest import read_game


def outputs(runtime):
    """What a run makes, in the order it is printed: each a function of
    (tools, app, staging folder, maintainer, work folder, icons, today)."""
    return [
        lambda t, a, out, m, w, i, d: make_deb(t, a, out, m, w, i, d),
        lambda t, a, out, m, w, i, d: make_archive(t, a, out, w, i, d),
        lambda t, a, out, m, w, i, d: make_flatpak(t, a, out, w, i, d, runtime),
    ]


def pack(tools, app, out, maintainer, makers, work, icons):
    """Writes the outputs in a hidden folder of OUT_DIR, then moves them in;
    answers the path of every output."""
    today = datetime.date.today().isoformat()
    staging = tempfile.mkdtemp(prefix=".cabinet-pack-", dir=out)
    try:
        made = [make(tools, app, staging, maintainer, work, icons, today) for make in makers]
        # What else a maker left in the staging folder (the Flatpak's sources)
        # moves in with the outputs but is not printed as one.
        extra = sorted(set(os.listdir(staging)) - {os.path.basename(path) for path in made})
        for name in [os.path.basename(path) for path in made] + extra:
            target = os.path.join(out, name)
            if os.path.isdir(target) and not os.path.islink(target):
                shutil.rmtree(target)
            os.replace(os.path.join(staging, name), target)
        return [os.path.join(out, os.path.basename(path)) for path in made]
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def main(tools, argv=None):
    parser = argparse.ArgumentParser(
        prog="cabinet-pack",
        description="Pack a Cabinet game as a Debian package, a relocatable archive "
                    "and a Flatpak manifest.")
    parser.add_argument("game", metavar="GAME_DIR")
    parser.add_argument("out", metavar="OUT_DIR", nargs="?")
    parser.add_argument("--check", action="store_true",
                        help="check GAME_DIR as packing would, and write nothing")
    parser.add_argument("--gnome-runtime", default=GNOME_RUNTIME, metavar="VERSION",
                        help=f"the Flatpak's GNOME runtime (default {GNOME_RUNTIME})")
    parser.add_argument("--maintainer", help='"NAME <EMAIL>" for the Debian package '
                        "(default: the manifest's developer)")
    args = parser.parse_args(argv)
    if not args.check and not args.out:
        parser.error("OUT_DIR is needed (or --check)")
    created = None
    work = tempfile.mkdtemp(prefix="cabinet-pack-")
    try:
        game = os.path.realpath(args.game)
        if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", args.gnome_runtime):
            raise PackError(f"--gnome-runtime {args.gnome_runtime!r}: a GNOME version such as 50")
        app = read_game(tools, game)
        developer = app["manifest"]["developer"]
        maintainer = args.maintainer or f"{developer['name']} <{developer['email']}>"
        if not re.fullmatch(r"[^<>,\x00-\x1f]+ <[^<>@\s]+@[^<>@\s]+>", maintainer):
            raise PackError(f'--maintainer {maintainer!r}: must read "NAME <EMAIL>"')
        icons = make_icons(tools, app, work)
        if args.check:
            return 0
        out = os.path.realpath(args.out)
        if os.path.commonpath([out, game]) == game:
            raise PackError(f"{args.out}: OUT_DIR must not be inside GAME_DIR")
        if not os.path.isdir(out):
            try:
                os.makedirs(out)
            except OSError as e:
                raise PackError(f"{args.out}: cannot be made: {e.strerror}")
            created = out
        made = pack(tools, app, out, maintainer, outputs(args.gnome_runtime), work, icons)
    except PackError as e:
        print(f"cabinet-pack: {one_line(e)}", file=sys.stderr)
        status = EXIT_REFUSED
    except ToolError as e:
        print(f"cabinet-pack: {one_line(e)}", file=sys.stderr)
        status = 1
    except OSError as e:
        print(f"cabinet-pack: {e.filename or ''}: {e.strerror}", file=sys.stderr)
        status = 1
    else:
        for path in made:
            print(path)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if created and not os.listdir(created):
        os.rmdir(created)
    return status
