"""cabinet-pack: the command line."""

import argparse
import datetime
import os
import re
import shutil
import sys
import tempfile

from . import archive, debian, flatpak
from .errors import EXIT_REFUSED, PackError, ToolError, one_line, printable
from .icons import make_icons
from .manifest import read_game
from .metainfo import check_metainfo, metainfo

DESCRIPTION = """\
Makes, from a game folder, what players install:
  OUT_DIR/NAME_VERSION_ARCH.deb               a Debian package (NAME: the app id
                                              in lower case)
  OUT_DIR/APPID-VERSION-linux-x86_64.tar.gz   a folder that runs from wherever it
                                              is unpacked; its launcher's
                                              --install-desktop adds a menu entry
  OUT_DIR/APPID.flatpak.yml                   a Flatpak manifest, its sources in
                                              OUT_DIR/APPID.flatpak/

GAME_DIR is the game's folder: index.html and cabinet.json with the keys
packing needs (those `cabinet --manifest-keys` marks "neededToShip").
OUT_DIR is where the outputs go; it is made if missing, must not be inside
GAME_DIR, and holds nothing of a refused or failed run.

A refusal prints every problem found, one line each, with exit status 2."""


def outputs(runtime):
    """What a run makes, in the order it is printed: (the file's name, the
    maker: a function of (tools, app, staging folder, maintainer, work folder,
    icons, today) answering the file's path)."""
    return [
        (lambda a, arch: debian.deb_name(a, arch),
         lambda t, a, out, m, w, i, d: debian.make_deb(t, a, out, m, w, i, d)),
        (lambda a, arch: archive.archive_file_name(a),
         lambda t, a, out, m, w, i, d: archive.make_archive(t, a, out, w, i, d)),
        (lambda a, arch: flatpak.manifest_name(a),
         lambda t, a, out, m, w, i, d: flatpak.make_flatpak(t, a, out, w, i, d, runtime)),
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


def maintainer_problem(maintainer, keys):
    """Why `maintainer` is no "NAME <EMAIL>" by the developer keys' rules, or None."""
    found = re.fullmatch(r"(.*) <(.*)>", maintainer)
    name, email = (keys["developer.name"]["schema"], keys["developer.email"]["schema"])
    if (found and name["minLength"] <= len(found[1]) <= name["maxLength"]
            and re.fullmatch(name["pattern"], found[1])
            and re.fullmatch(email["pattern"], found[2])):
        return None
    return f'--maintainer {maintainer!r}: must read "NAME <EMAIL>"'


def check(tools, game, maintainer, work):
    """(app, icons, warnings) when GAME_DIR can be packed; a PackError holding
    every problem found otherwise."""
    app = read_game(tools, game)
    problems = app.pop("problems")
    developer = app["manifest"].get("developer")
    if maintainer or isinstance(developer, dict) and {"name", "email"} <= developer.keys():
        maintainer = maintainer or f"{developer['name']} <{developer['email']}>"
        if why := maintainer_problem(maintainer, app["keys"]):
            problems.append(why)
    icons = None
    if app["icon"] and app["app_id"]:
        try:
            icons = make_icons(tools, app, work)
        except PackError as e:
            problems += e.problems
    warnings = []
    # The metainfo needs every key packing needs.
    if not problems:
        text = metainfo(app, datetime.date.today().isoformat())
        found, warnings = check_metainfo(text, work, app["app_id"])
        problems += found
    if problems:
        raise PackError(*problems)
    return app, maintainer, icons, warnings


def main(tools, argv=None):
    parser = argparse.ArgumentParser(
        prog="cabinet-pack",
        usage="%(prog)s GAME_DIR OUT_DIR [--gnome-runtime VERSION] [--maintainer \"NAME <EMAIL>\"]\n"
              "       %(prog)s --check GAME_DIR",
        description=DESCRIPTION, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("game", metavar="GAME_DIR", help=argparse.SUPPRESS)
    parser.add_argument("out", metavar="OUT_DIR", nargs="?", help=argparse.SUPPRESS)
    parser.add_argument("--check", action="store_true",
                        help="check GAME_DIR as packing would, write nothing, and say what "
                             "packing would make")
    parser.add_argument("--gnome-runtime", default=flatpak.GNOME_RUNTIME, metavar="VERSION",
                        help=f"the Flatpak's GNOME runtime (default {flatpak.GNOME_RUNTIME})")
    parser.add_argument("--maintainer", help='"NAME <EMAIL>" for the Debian package '
                        "(default: the manifest's developer)")
    args = parser.parse_args(argv)
    if not args.check and not args.out:
        parser.error("OUT_DIR is needed (or --check)")
    created = None
    work = tempfile.mkdtemp(prefix="cabinet-pack-")
    made = []
    try:
        game = os.path.realpath(args.game)
        if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", args.gnome_runtime):
            raise PackError(f"--gnome-runtime {args.gnome_runtime!r}: a GNOME version such as "
                             f"{flatpak.GNOME_RUNTIME}")
        app, maintainer, icons, warnings = check(tools, game, args.maintainer, work)
        for warning in warnings:
            print(f"cabinet-pack: warning: {printable(warning)}", file=sys.stderr)
        makers = outputs(args.gnome_runtime)
        if args.check:
            arch = debian.architecture()
            names = [name(app, arch) for name, _ in makers]
            print(printable(f"cabinet-pack: ready to pack {app['app_id']}: {', '.join(names)}"))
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
        made = pack(tools, app, out, maintainer, [make for _, make in makers], work, icons)
    except PackError as e:
        for problem in e.problems:
            print(f"cabinet-pack: {printable(one_line(problem))}", file=sys.stderr)
        status = EXIT_REFUSED
    except ToolError as e:
        print(f"cabinet-pack: {printable(one_line(e))}", file=sys.stderr)
        status = 1
    except OSError as e:
        print(f"cabinet-pack: {printable(e.filename or '')}: {e.strerror}", file=sys.stderr)
        status = 1
    else:
        for path in made:
            print(printable(path))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if created and not os.listdir(created):
        os.rmdir(created)
    return status
