"""AppStream metainfo (APPID.metainfo.xml): what software centres and stores
show of the game."""

import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape, quoteattr

from .desktop import categories
from .notices import project_license


def paragraphs(text):
    return [" ".join(p.split()) for p in re.split(r"\n\s*\n", text.strip()) if p.strip()]


def metainfo(app, today):
    m = app["manifest"]
    e = escape
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<component type="desktop-application">',
           f"  <id>{e(app['app_id'])}</id>",
           "  <metadata_license>CC0-1.0</metadata_license>",
           f"  <project_license>{e(project_license(m))}</project_license>",
           f"  <name>{e(app['title'])}</name>",
           f"  <summary>{e(m['summary'])}</summary>",
           f"  <developer_name>{e(m['developer']['name'])}</developer_name>",
           "  <description>"]
    out += [f"    <p>{e(p)}</p>" for p in paragraphs(m["description"])]
    out += ["  </description>",
            f'  <launchable type="desktop-id">{e(app["app_id"])}.desktop</launchable>']
    if m.get("homepage"):
        out.append(f'  <url type="homepage">{e(m["homepage"])}</url>')
    out.append("  <categories>")
    for category in categories(m):
        out.append(f"    <category>{e(category)}</category>")
    out.append("  </categories>")
    if m.get("keywords"):
        out.append("  <keywords>")
        out += [f"    <keyword>{e(k)}</keyword>" for k in m["keywords"]]
        out.append("  </keywords>")
    if m.get("screenshots"):
        out.append("  <screenshots>")
        for index, shot in enumerate(m["screenshots"]):
            kind = ' type="default"' if index == 0 else ""
            out.append(f"    <screenshot{kind}>")
            if shot.get("caption"):
                out.append(f"      <caption>{e(shot['caption'])}</caption>")
            out.append(f"      <image>{e(shot['url'])}</image>")
            out.append("    </screenshot>")
        out.append("  </screenshots>")
    out += ["  <provides>", f"    <binary>{e(app['command'])}</binary>", "  </provides>"]
    releases = m.get("releases") or [{"version": app["version"], "date": today}]
    out.append("  <releases>")
    for release in releases:
        attributes = f"version={quoteattr(release['version'])} date={quoteattr(release['date'])}"
        if release.get("description"):
            out.append(f"    <release {attributes}>")
            out.append("      <description>")
            out += [f"        <p>{e(p)}</p>" for p in paragraphs(release["description"])]
            out.append("      </description>")
            out.append("    </release>")
        else:
            out.append(f"    <release {attributes}/>")
    out.append("  </releases>")
    rating = m.get("contentRating", {})
    if rating:
        out.append('  <content_rating type="oars-1.1">')
        out += [f'    <content_attribute id={quoteattr(k)}>{e(v)}</content_attribute>'
                for k, v in rating.items()]
        out.append("  </content_rating>")
    else:
        out.append('  <content_rating type="oars-1.1"/>')
    out.append("</component>")
    return "\n".join(out) + "\n"


# What XML 1.0 cannot carry: most C0 controls, lone surrogates, U+FFFE, U+FFFF.
XML_UNSAFE = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")


def xml_unsafe(value, key=""):
    """Problems for each text of the manifest that XML cannot carry, named by key."""
    if isinstance(value, dict):
        return [p for name, item in value.items()
                for p in xml_unsafe(item, f"{key}.{name}" if key else name)]
    if isinstance(value, list):
        return [p for index, item in enumerate(value) for p in xml_unsafe(item, f"{key}[{index}]")]
    found = XML_UNSAFE.search(value) if isinstance(value, str) else None
    if not found:
        return []
    return [f'cabinet.json: "{key}" holds U+{ord(found.group()):04X}, which the metainfo (XML) '
            "cannot carry"]


def check_metainfo(text, folder, app_id):
    """(problems, warnings) of a metainfo file: it must parse as XML, and
    what appstreamcli calls an error refuses it; its other remarks (a short
    description, say) are what a store's review would say, as warnings. An
    upper-case app id is the studio's choice."""
    try:
        ElementTree.fromstring(text.encode())
    except ElementTree.ParseError as e:
        return [f"cabinet.json: the metainfo would not be well-formed XML ({e}): a text key "
                "holds a character XML cannot carry"], []
    if not shutil.which("appstreamcli"):
        return [], []
    path = os.path.join(folder, f"{app_id}.metainfo.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    found = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", path],
                           capture_output=True, text=True)
    problems, warnings = [], []
    for line in found.stdout.splitlines():
        remark = re.match(r"^([EWIP]): [^ ]+ ([a-z0-9-]+)", line)
        if not remark or remark.group(2) == "cid-contains-uppercase-letter":
            continue
        words = f"appstreamcli: {line[3:].strip()}"
        if remark.group(1) == "E":
            problems.append(f"cabinet.json: the metainfo is refused by {words}")
        else:
            warnings.append(words)
    if found.returncode != 0 and not problems and "Validation failed" not in found.stdout:
        problems.append(f"appstreamcli validate failed ({found.returncode}): "
                        f"{' '.join((found.stderr or found.stdout).split())}")
    return problems, warnings
