"""The hicolor icons, made once from the manifest's icon by the shell's icon
tool (cabinet-pack-icons); a bad icon is refused before any output."""

import os
import shutil
import subprocess

from .errors import PackError, one_line


def make_icons(tools, app, work):
    hicolor = os.path.join(work, "icons")
    found = subprocess.run([tools.path("icons"), app["icon"], app["app_id"], hicolor],
                           capture_output=True, text=True)
    if found.returncode != 0:
        words = one_line(found.stderr).removeprefix("cabinet-pack-icons: ")
        raise PackError(f"cabinet.json: \"icon\": {words}")
    if app["icon"].lower().endswith(".svg"):
        scalable = os.path.join(hicolor, "scalable", "apps", f"{app['app_id']}.svg")
        os.makedirs(os.path.dirname(scalable), mode=0o755, exist_ok=True)
        shutil.copyfile(app["icon"], scalable)
    return hicolor
