#!/usr/bin/python3
"""The shared table of manifests through the shell (cabinet --check-manifest),
the packer (cabinet-pack --check) and the schema (Debian's python3-jsonschema):
all three agree on every row, the packer refusing every problem the shell
finds (what the shell only warns of too) and saying "ready to pack" otherwise.
Then a table of launcher names.

  manifest-table.py CABINET CABINET-PACK CASES.json SCHEMA.json
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

cabinet, pack, cases_path, schema_path = sys.argv[1:5]
cases = json.load(open(cases_path))
schema = json.load(open(schema_path))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
tmp = tempfile.mkdtemp()
failed = 0


def verdict(ok, name, why=""):
    global failed
    print(f"CABINET-TEST {'PASS' if ok else 'FAIL'} {name}{'' if ok else ': ' + why}")
    failed |= not ok


def game_with(manifest, name="game"):
    game = os.path.join(tmp, name)
    shutil.rmtree(game, ignore_errors=True)
    os.makedirs(game)
    with open(os.path.join(game, "index.html"), "w") as f:
        f.write("<p>game</p>")
    with open(os.path.join(game, "icon.svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>')
    # The base manifest's bundled library.
    os.makedirs(os.path.join(game, "lib"))
    for name, text in (("tiles.js", "window.tiles = 1;\n"), ("LICENSE", "MIT License\n")):
        with open(os.path.join(game, "lib", name), "w") as f:
            f.write(text)
    with open(os.path.join(game, "cabinet.json"), "w") as f:
        json.dump(manifest, f)
    return game


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    return done.returncode, done.stderr.strip()


def check_row(index, row):
    manifest = dict(cases["base"])
    manifest.update(row.get("set", {}))
    for key in row.get("unset", []):
        manifest.pop(key, None)
    game = game_with(manifest, f"row{index}")
    name = row["case"]
    refusal = row.get("shell")

    done = subprocess.run([cabinet, "--check-manifest", game], capture_output=True, text=True)
    status, said = done.returncode, done.stderr.strip()
    try:
        problems = json.loads(done.stdout)["problems"]
    except (ValueError, KeyError, TypeError):
        problems = None
    messages = [p["message"] for p in problems or []]
    if problems is None:
        shell_ok = False
    elif refusal:
        shell_ok = status == 2 and any(refusal in m for m in messages)
    else:
        shell_ok = status == 0 and (any(row["warns"] in m for m in messages) if "warns" in row
                                    else messages == [])
    shell_words = said

    done = subprocess.run([pack, "--check", game], capture_output=True, text=True)
    status, said, ready = done.returncode, done.stderr.strip(), done.stdout.strip()
    lines = said.splitlines()
    # The packer refuses every problem the shell finds (what the shell only
    # warns of too), each on its own line, then what packing adds.
    expected = [f"cabinet-pack: cabinet.json: {p['message']}" if p["key"] else
                f"cabinet-pack: {p['message']}" for p in problems or []]
    if expected or "pack" in row:
        pack_ok = (status == 2 and all(line.startswith("cabinet-pack: ") for line in lines)
                   and lines[:len(expected)] == expected
                   and ("pack" not in row or any(row["pack"] in line for line in lines)))
    else:
        pack_ok = status == 0 and ready.startswith("cabinet-pack: ready to pack ")

    schema_valid = validator.is_valid(manifest)
    schema_ok = schema_valid == row.get("schema", not refusal and "warns" not in row)

    why = []
    if not shell_ok:
        why.append(f"shell said {shell_words!r}")
    if not pack_ok:
        why.append(f"cabinet-pack said {said or ready!r} ({status})")
    if not schema_ok:
        why.append("the schema " + ("accepts it" if schema_valid else "refuses it: " +
                                    next(validator.iter_errors(manifest)).message))
    shutil.rmtree(game, ignore_errors=True)
    return not why, f"manifest: {name}", "; ".join(why)


# Rows are independent: several at once.
with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
    for result in pool.map(lambda item: check_row(*item), enumerate(cases["rows"])):
        verdict(*result)

# A manifest that exists but cannot be read stops the shell with the path and
# the reason, as it stops the packer (root reads any file: run as nobody).
game = game_with(cases["base"], "unreadable")
os.chmod(os.path.join(game, "cabinet.json"), 0)
os.chmod(tmp, 0o755)
as_other = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.getuid() == 0 else []
for tool, args, prefix in ((cabinet, ["--check-manifest", game], "cabinet: "),
                           (pack, ["--check", game], "cabinet-pack: ")):
    status, said = run(as_other + [tool] + args)
    expected = f"{prefix}cannot read {game}/cabinet.json: Permission denied"
    verdict(status == 2 and said == expected,
            f"an unreadable cabinet.json stops {os.path.basename(tool)}", f"{said!r} ({status})")

# Launcher names: from "command", else the app id; never one a command on PATH
# or a file in dpkg's database has.
bin_dir = os.path.join(tmp, "bin")
os.makedirs(bin_dir)
with open(os.path.join(bin_dir, "my-game"), "w") as f:
    f.write("#!/bin/sh\n")
os.chmod(os.path.join(bin_dir, "my-game"), 0o755)
commands = [
    # (case, manifest changes, refusal or None)
    ("command sh", {"command": "sh"}, '"command" "sh" is taken'),
    ("command cat", {"command": "cat"}, '"command" "cat" is taken'),
    ("command of a package's file", {"command": "dpkg"}, "belongs to dpkg"),
    ("command on PATH only", {"command": "my-game"}, f"{bin_dir}/my-game is on this machine"),
    ("app id org.example.Cat gives cat", {"appId": "org.example.Cat"},
     'the command "cat" (from "appId") is taken'),
    ("app id org.example.StarCatcher gives star-catcher", {"appId": "org.example.StarCatcher"}, None),
    ("command of a Debian package not installed here", {"command": "2048"},
     "Debian's package 2048 has that name"),
    ("command no command or package has", {"command": "table-game-of-tiles"}, None),
]
# The package rows need apt's index (scripts/setup runs apt-get update).
policy = subprocess.run(["apt-cache", "policy", "2048"], capture_output=True, text=True).stdout
apt_knows = "Candidate:" in policy and "Candidate: (none)" not in policy
if not apt_knows:
    print("skipped: launcher name of a Debian package: apt's index knows no package 2048 here")
    commands = [c for c in commands if "Debian package" not in c[0]]
env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
for name, changes, refusal in commands:
    manifest = dict(cases["base"])
    manifest.pop("command")
    manifest.update(changes)
    done = subprocess.run([pack, "--check", game_with(manifest)], capture_output=True, text=True,
                          env=env)
    said = done.stderr.strip()
    if refusal:
        ok = done.returncode == 2 and len(said.splitlines()) == 1 and refusal in said
    else:
        ok = done.returncode == 0
    verdict(ok, f"launcher name: {name}", f"{said!r} ({done.returncode})")

shutil.rmtree(tmp, ignore_errors=True)
sys.exit(failed)
