"""Who holds what the game is made of, and under which licences: the
machine-readable copyright file (Debian's copyright format 1.0) that the
Debian package and the archive carry, and the project licence the metainfo
states. The game's own files are the developer's; the libraries the manifest
names ("libraries") are their holders'."""

import os
import re

# Debian's copies of common licences, by SPDX id.
COMMON_LICENSES = {
    "Apache-2.0": "Apache-2.0", "GPL-2.0-only": "GPL-2", "GPL-2.0-or-later": "GPL-2",
    "GPL-3.0-only": "GPL-3", "GPL-3.0-or-later": "GPL-3", "LGPL-2.1-only": "LGPL-2.1",
    "LGPL-2.1-or-later": "LGPL-2.1", "LGPL-3.0-only": "LGPL-3", "LGPL-3.0-or-later": "LGPL-3",
    "MPL-2.0": "MPL-2.0", "CC0-1.0": "CC0-1.0",
}
# The game's own licence files, at the top of its folder.
LICENSE_FILES = ("LICENSE", "LICENSE.txt", "LICENSE.md", "COPYING", "COPYING.txt")
FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def license_ids(expression):
    """The licences an SPDX expression names, in order (an exception after
    WITH is no licence)."""
    ids, after_with = [], False
    for token in re.sub(r"[()]", " ", expression).split():
        if token in ("AND", "OR"):
            after_with = False
        elif token == "WITH":
            after_with = True
        elif not after_with and token not in ids:
            ids.append(token)
    return ids


def and_terms(expression):
    """The parts an SPDX expression joins with AND outside brackets."""
    terms, depth, start = [], 0, 0
    tokens = re.findall(r"\(|\)|[^\s()]+", expression)
    for index, token in enumerate(tokens):
        depth += {"(": 1, ")": -1}.get(token, 0)
        if token == "AND" and depth == 0:
            terms.append(tokens[start:index])
            start = index + 1
    terms.append(tokens[start:])
    return [" ".join(t).replace("( ", "(").replace(" )", ")") for t in terms]


def project_license(manifest):
    """The game's licence and its libraries', as one SPDX expression, each
    licence named once."""
    terms = []
    for expression in [manifest["license"]] + [lib["license"]
                                               for lib in manifest.get("libraries", [])]:
        for term in and_terms(expression):
            bare = term[1:-1] if term.startswith("(") and term.endswith(")") else term
            if bare not in terms:
                terms.append(bare)
    return " AND ".join(f"({t})" if " OR " in t else t for t in terms)


def read_text(game, relative):
    with open(os.path.join(game, relative), encoding="utf-8", errors="replace") as f:
        return f.read().strip("\n")


def game_license_files(game):
    return [name for name in LICENSE_FILES if os.path.isfile(os.path.join(game, name))]


def carried_license_files(app):
    """The game's files whose text the copyright file holds: the game's own
    licence files and the libraries' ones. Debian wants those texts there,
    not as files of their own."""
    files = set(game_license_files(app["game"]))
    return files | {lib["licenseFile"] for lib in app["manifest"].get("libraries", [])}


def body(text):
    """Text as the continuation lines of a field (tabs would read as fields)."""
    return [(" " + line.expandtabs()) if line.strip() else " ." for line in text.splitlines()]


def license_text(app, license_id):
    """The text of a standalone License paragraph: a library's licence file
    when that library is under this licence alone, the game's own licence file
    when the game is, else Debian's copy of a common licence, else where the
    terms are."""
    game, manifest = app["game"], app["manifest"]
    for lib in manifest.get("libraries", []):
        if lib["license"] == license_id:
            return body(read_text(game, lib["licenseFile"]))
    own = game_license_files(game)
    if manifest["license"] == license_id and own:
        return body(read_text(game, own[0]))
    common = COMMON_LICENSES.get(license_id)
    if common:
        return [" On Debian systems, the full text of the licence is in",
                f" /usr/share/common-licenses/{common}."]
    return [" The game's own files state the licence's terms."]


def copyright_file(app, year):
    m = app["manifest"]
    developer = f"{m['developer']['name']} <{m['developer']['email']}>"
    lines = [f"Format: {FORMAT}", f"Upstream-Name: {app['title']}",
             f"Upstream-Contact: {developer}"]
    if m.get("homepage"):
        lines.append(f"Source: {m['homepage']}")
    lines += ["", "Files: *", f"Copyright: {year} {m['developer']['name']}",
              f"License: {m['license']}"]
    own = game_license_files(app["game"])
    if own and len(license_ids(m["license"])) > 1:
        # Which of the licences a file holds cannot be told: quote them all.
        lines.append("Comment: The game's licence files read:")
        for name in own:
            lines += [f" {name}:", " ."] + body(read_text(app["game"], name))
    for lib in m.get("libraries", []):
        lines += ["", "Files: " + " ".join(lib["files"]),
                  "Copyright: " + "\n ".join(lib["holders"]), f"License: {lib['license']}"]
    ids = license_ids(m["license"])
    for lib in m.get("libraries", []):
        ids += [i for i in license_ids(lib["license"]) if i not in ids]
    for license_id in ids:
        lines += ["", f"License: {license_id}"] + license_text(app, license_id)
    return "\n".join(lines) + "\n"
