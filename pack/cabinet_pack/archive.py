"""The archive: APPID-VERSION-linux-x86_64.tar.gz, one folder that runs from
wherever it is unpacked and joins the player's desktop on request."""

import os
import tarfile

from .binaries import copy_shell
from .files import tar_plain, write
from .gamefiles import copy_game
from .notices import copyright_file
from .share import share_files
from .templates import fill


def archive_name(app):
    return f"{app['app_id']}-{app['version']}-linux-x86_64"


def archive_file_name(app):
    return f"{archive_name(app)}.tar.gz"


def launcher(app):
    # The folder may be unpacked anywhere, spaces in its path included.
    return fill("archive-launcher.sh", APP_ID=app["app_id"], COMMAND=app["command"])


def make_archive(tools, app, out, work, icons, today):
    top = archive_name(app)
    root = os.path.join(work, "archive", top)
    copy_shell(tools, os.path.join(root, "lib"))
    copy_game(app, os.path.join(root, "game"))
    write(os.path.join(root, app["command"]), launcher(app), 0o755)
    write(os.path.join(root, "copyright"), copyright_file(app, today[:4]))
    share_files(app, os.path.join(root, "share"), f"{app['command']} %U", today, icons)
    target = os.path.join(out, archive_file_name(app))
    with tarfile.open(target, "w:gz") as tar:
        tar.add(root, arcname=top, filter=tar_plain)
    return target
