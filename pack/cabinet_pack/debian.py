"""The Debian package: NAME_VERSION_ARCH.deb, built with dpkg-deb."""

import datetime
import hashlib
import os
import re
import textwrap

from .binaries import carried_libraries, copy_shell
from .command import owners
from .errors import ToolError
from .files import gzipped, write
from .gamefiles import copy_game
from .metainfo import paragraphs
from .notices import carried_license_files, copyright_file
from .share import share_files
from .templates import fill
from .tools import run

# Media playback goes through GStreamer, whose plugins no binary links to.
RUNTIME_PACKAGES = [
    "gstreamer1.0-plugins-base",
    "gstreamer1.0-plugins-good",
    # The engine looks for fakevideosink and the GL video sink at every start.
    "gstreamer1.0-plugins-bad",
    "gstreamer1.0-gl",
    "gstreamer1.0-libav",
    "glib-networking",
]


def architecture():
    return run(["dpkg", "--print-architecture"]).stdout.strip()


def deb_name(app, arch):
    return f"{app['package']}_{app['version']}_{arch}.deb"


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def manual_page(app):
    name = roff(app["command"])
    return fill("manual.6", NAME=name, NAME_UPPER=name.upper(), VERSION=roff(app["version"]),
                SUMMARY=roff(app["manifest"]["summary"]), TITLE=roff(app["title"]),
                APP_ID=roff(app["app_id"]))


def launcher_script(shell, game):
    return fill("launcher.sh", SHELL=shell, GAME=game)


def computed_depends(tools, work, binaries, package):
    """The shared-library dependencies of the shell, as dpkg-shlibdeps finds
    them, less the packages of the libraries the package carries."""
    carried = [b for b in binaries if os.path.basename(os.path.dirname(b)) == "libs"]
    excluded = set()
    for path in carried_libraries(tools.path("cabinet")):
        excluded |= set().union(*owners([path, os.path.realpath(path)]).values() or [set()])
    os.makedirs(os.path.join(work, "debian"), exist_ok=True)
    write(os.path.join(work, "debian", "control"),
          f"Source: {package}\n\nPackage: {package}\nArchitecture: any\n")
    found = run(["dpkg-shlibdeps", "-O", "--warnings=1"] + [f"-x{p}" for p in sorted(excluded)]
                + [f"-e{b}" for b in binaries if b not in carried], cwd=work)
    for line in found.stdout.splitlines():
        if line.startswith("shlibs:Depends="):
            return [d.strip() for d in line.split("=", 1)[1].split(",") if d.strip()]
    raise ToolError("dpkg-shlibdeps found no dependencies")


def control_description(app):
    m = app["manifest"]
    lines = [f"Description: {m['summary']}"]
    for index, paragraph in enumerate(paragraphs(m["description"])):
        if index:
            lines.append(" .")
        lines += [" " + line for line in textwrap.wrap(paragraph, 78)]
    return lines


def make_deb(tools, app, out, maintainer, work, icons, today):
    package, command = app["package"], app["command"]
    arch = architecture()
    root = os.path.join(work, "deb")
    binaries = copy_shell(tools, os.path.join(root, "usr", "lib", package))
    # The licence files' texts are in the copyright file, where Debian wants them.
    copy_game(app, os.path.join(root, "usr", "share", package, "game"),
              leave_out=carried_license_files(app))
    launcher = f"/usr/games/{command}"
    write(root + launcher,
          launcher_script(f"/usr/lib/{package}/cabinet", f"/usr/share/{package}/game"), 0o755)
    share_files(app, os.path.join(root, "usr", "share"), f"{launcher} %U", today, icons)

    doc = os.path.join(root, "usr", "share", "doc", package)
    write(os.path.join(doc, "copyright"), copyright_file(app, today[:4]))
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%a, %d %b %Y %H:%M:%S +0000")
    changelog = (f"{package} ({app['version']}) unstable; urgency=medium\n\n"
                 f"  * Packed with Cabinet {tools.version}.\n\n -- {maintainer}  {stamp}\n")
    write(os.path.join(doc, "changelog.gz"), gzipped(changelog))
    write(os.path.join(root, "usr", "share", "man", "man6", f"{command}.6.gz"),
          gzipped(manual_page(app)))

    # The game's own files are what the package is for, not documentation;
    # the shell finds its extension and libraries beside itself, in one folder.
    write(os.path.join(root, "usr", "share", "lintian", "overrides", package),
          f"{package}: package-contains-documentation-outside-usr-share-doc "
          f"[usr/share/{package}/game/*]\n"
          f"{package}: executable-in-usr-lib [usr/lib/{package}/cabinet]\n")
    depends = computed_depends(tools, work, binaries, package) + RUNTIME_PACKAGES
    size = sum(os.path.getsize(os.path.join(f, n)) for f, _, ns in os.walk(root) for n in ns)
    fields = [
        f"Package: {package}",
        f"Version: {app['version']}",
        f"Architecture: {arch}",
        f"Maintainer: {maintainer}",
        f"Installed-Size: {(size + 1023) // 1024}",
        f"Depends: {', '.join(depends)}",
        "Section: games",
        "Priority: optional",
    ]
    if app["manifest"].get("homepage"):
        fields.append(f"Homepage: {app['manifest']['homepage']}")
    write(os.path.join(root, "DEBIAN", "control"),
          "\n".join(fields + control_description(app)) + "\n")
    sums = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in dirs:
            os.chmod(os.path.join(folder, name), 0o755)
        relative = os.path.relpath(folder, root)
        if relative.split(os.sep)[0] == "DEBIAN":
            continue
        for name in sorted(files):
            with open(os.path.join(folder, name), "rb") as f:
                digest = hashlib.md5(f.read()).hexdigest()
            sums.append(f"{digest}  {os.path.normpath(os.path.join(relative, name))}\n")
    write(os.path.join(root, "DEBIAN", "md5sums"), "".join(sums))
    os.chmod(root, 0o755)
    target = os.path.join(out, deb_name(app, arch))
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, target])
    return target
