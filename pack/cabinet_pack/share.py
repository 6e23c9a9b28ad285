"""The share/ folder every output carries: desktop entry, metainfo, icons."""

import os
import shutil
import xml.etree.ElementTree as ElementTree

from .desktop import desktop_entry
from .errors import PackError
from .files import write
from .metainfo import metainfo


def share_files(app, share, exec_line, today, icons):
    app_id = app["app_id"]
    write(os.path.join(share, "applications", f"{app_id}.desktop"), desktop_entry(app, exec_line))
    text = metainfo(app, today)
    # Checked when the game was read; parsed again as the file is written.
    try:
        ElementTree.fromstring(text.encode())
    except ElementTree.ParseError as e:
        raise PackError(f"the metainfo is not well-formed XML: {e}")
    write(os.path.join(share, "metainfo", f"{app_id}.metainfo.xml"), text)
    shutil.copytree(icons, os.path.join(share, "icons", "hicolor"), dirs_exist_ok=True)
    for folder, dirs, files in os.walk(share):
        for name in dirs:
            os.chmod(os.path.join(folder, name), 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)
