"""The shell's files the packer ships, and the programs it runs."""

import os
import subprocess

from .errors import ToolError, one_line

EXTENSION_NAME = "libcabinet-web-extension.so"
SOURCE_NAME = "cabinet-source.tar.gz"


class Tools:
    """Finds the shell, its extension, the icon tool and the shell's source
    archive: beside the cabinet-pack script in a build tree, else where
    they are installed."""

    def __init__(self, here, installed, version):
        self.version = version
        self._beside = {
            "cabinet": os.path.join(here, "cabinet"),
            "extension": os.path.join(here, "web-extensions", EXTENSION_NAME),
            "icons": os.path.join(here, "cabinet-pack-icons"),
            "source": os.path.join(here, SOURCE_NAME),
        }
        self._installed = installed

    def path(self, name):
        beside, installed = self._beside[name], self._installed[name]
        for path in (beside, installed):
            if os.path.isfile(path):
                return path
        raise ToolError(f"cannot find {beside} nor {installed}: is Cabinet built?")


def run(args, **kwargs):
    try:
        return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)
    except FileNotFoundError:
        raise ToolError(f"{args[0]} is not installed")
    except subprocess.CalledProcessError as e:
        raise ToolError(f"{os.path.basename(args[0])} failed ({e.returncode}): "
                        f"{one_line(e.stderr or e.stdout)}")
