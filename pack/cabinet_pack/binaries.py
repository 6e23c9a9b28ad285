"""The shell as each output carries it: the binary, its web-process extension
and the libraries a newer Debian no longer has under the same name."""

import os

from .tools import EXTENSION_NAME, run

# Libraries the shell links that a newer Debian no longer carries under the
# same name: the package and the archive bring their own copy.
CARRIED_LIBRARIES = ("libsimdjson.so.",)


def carried_libraries(shell):
    """Paths of the libraries in CARRIED_LIBRARIES the shell loads."""
    found = run(["ldd", shell]).stdout
    paths = []
    for line in found.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and parts[0].startswith(CARRIED_LIBRARIES):
            paths.append(parts[2])
    return paths


def copy_shell(tools, target):
    """The shell, its extension and the libraries it carries, stripped: a
    relocatable set that finds its libraries in libs/ beside the shell."""
    os.makedirs(os.path.join(target, "web-extensions"), mode=0o755, exist_ok=True)
    shell = os.path.join(target, "cabinet")
    extension = os.path.join(target, "web-extensions", EXTENSION_NAME)
    items = [(tools.path("cabinet"), shell, 0o755, "$ORIGIN/libs"),
             (tools.path("extension"), extension, 0o644, "$ORIGIN/../libs")]
    for library in carried_libraries(tools.path("cabinet")):
        items.append((library, os.path.join(target, "libs", os.path.basename(library)), 0o644, None))
    os.makedirs(os.path.join(target, "libs"), mode=0o755, exist_ok=True)
    for source, destination, mode, runpath in items:
        run(["strip", "--strip-unneeded", "--remove-section=.comment",
             "--remove-section=.note", "-o", destination, source])
        if runpath:
            run(["patchelf", "--set-rpath", runpath, destination])
        os.chmod(destination, mode)
    return [item[1] for item in items]
