"""The Flatpak manifest (APPID.flatpak.yml) and its local sources in
APPID.flatpak/: the shell built from its own source, the game as packed."""

import hashlib
import json
import os
import re
import shutil
import tarfile

from .debian import launcher_script
from .files import tar_plain, write
from .gamefiles import copy_game
from .share import share_files
from .tools import EXTENSION_NAME, SOURCE_NAME

# The current GNOME runtime; every one since 44 carries WebKitGTK 6.0.
GNOME_RUNTIME = "50"
FLATPAK_LIBRARIES = [
    {
        "name": "nlohmann-json",
        "buildsystem": "cmake-ninja",
        "config-opts": ["-DJSON_BuildTests=OFF"],
        "sources": [{
            "type": "archive",
            "url": "https://github.com/nlohmann/json/releases/download/v3.11.3/json.tar.xz",
            "sha256": "d6c65aca6b1ed68e7a182f4757257b107ae403032760ed6ef121c9d55e81757d",
        }],
    },
    {
        "name": "simdjson",
        "buildsystem": "cmake-ninja",
        "config-opts": ["-DBUILD_SHARED_LIBS=ON", "-DSIMDJSON_DEVELOPER_MODE=OFF"],
        "sources": [{
            "type": "archive",
            "url": "https://github.com/simdjson/simdjson/archive/refs/tags/v3.6.2.tar.gz",
            "sha256": "6932172c1066b64d123f9db8a5183fa11e07f3e9fb87c39101683dca08fd884a",
        }],
    },
]

def manifest_name(app):
    return f"{app['app_id']}.flatpak.yml"


def manifest_text(manifest):
    """The manifest as JSON, which YAML reads as it stands: flatpak-builder
    takes it under the .yml name users are told about, and no YAML writer is
    needed. The comment line is YAML's, before the JSON document."""
    app_id = manifest["app-id"]
    text = json.dumps(manifest, indent=2, ensure_ascii=False)
    # JSON leaves these raw, YAML readers refuse them raw: both read the escape.
    text = re.sub("[\x7f-\x9f\u2028\u2029\ufffe\uffff]", lambda c: f"\\u{ord(c.group()):04x}", text)
    return (f"# Build: flatpak-builder --user --install --install-deps-from=flathub build-dir "
            f"{app_id}.flatpak.yml\n" + text + "\n")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def make_flatpak(tools, app, out, work, icons, today, runtime):
    package, command, app_id = app["package"], app["command"], app["app_id"]
    folder = f"{app_id}.flatpak"
    sources = os.path.join(out, folder)
    os.makedirs(sources, mode=0o755)
    shell_source = os.path.join(sources, SOURCE_NAME)
    shutil.copyfile(tools.path("source"), shell_source)
    os.chmod(shell_source, 0o644)
    root = os.path.join(work, "flatpak")
    copy_game(app, os.path.join(root, "game"))
    share_files(app, os.path.join(root, "share"), f"{command} %U", today, icons)
    write(os.path.join(root, command),
          launcher_script(f"/app/lib/{package}/cabinet", f"/app/share/{package}/game"), 0o755)
    game_archive = os.path.join(sources, "game.tar.gz")
    with tarfile.open(game_archive, "w:gz") as tar:
        for name in sorted(os.listdir(root)):
            tar.add(os.path.join(root, name), arcname=name, filter=tar_plain)
    finish_args = [
        "--share=ipc",
        "--socket=fallback-x11",
        "--socket=wayland",
        "--device=dri",
        "--socket=pulseaudio",
        # Gamepads: evdev devices are only under --device=all before Flatpak 1.15.6.
        "--device=all",
    ]
    if app["manifest"].get("network"):
        finish_args.append("--share=network")
    manifest = {
        "app-id": app_id,
        "runtime": "org.gnome.Platform",
        "runtime-version": runtime,
        "sdk": "org.gnome.Sdk",
        "command": command,
        # Saves go to $XDG_DATA_HOME/APPID, which Flatpak keeps per app in
        # ~/.var/app/APPID/data: no folder of the host is needed.
        "finish-args": finish_args,
        "modules": FLATPAK_LIBRARIES + [
            {
                "name": "cabinet",
                "buildsystem": "simple",
                "build-commands": [
                    "cmake -S . -B _build -G Ninja -DCMAKE_BUILD_TYPE=Release"
                    " -DCABINET_TESTS=OFF -DCABINET_BENCH=OFF",
                    "cmake --build _build --target cabinet cabinet_web_extension",
                    f"install -Dm755 _build/cabinet /app/lib/{package}/cabinet",
                    f"install -Dm644 _build/web-extensions/{EXTENSION_NAME}"
                    f" /app/lib/{package}/web-extensions/{EXTENSION_NAME}",
                ],
                "sources": [{"type": "archive", "path": f"{folder}/{SOURCE_NAME}",
                             "sha256": sha256(shell_source), "strip-components": 0}],
            },
            {
                "name": package,
                "buildsystem": "simple",
                "build-commands": [
                    f"mkdir -p /app/share/{package}",
                    f"cp -r game /app/share/{package}/game",
                    "cp -r share /app/",
                    f"install -Dm755 {command} /app/bin/{command}",
                ],
                "sources": [{"type": "archive", "path": f"{folder}/game.tar.gz",
                             "sha256": sha256(game_archive), "strip-components": 0}],
            },
        ],
    }
    target = os.path.join(out, manifest_name(app))
    write(target, manifest_text(manifest))
    return target
