"""AppStream metainfo (APPID.metainfo.xml): what software centres and stores
show of the game."""

import re
import shutil
import subprocess
import sys
from xml.sax.saxutils import escape, quoteattr

from .desktop import categories


def paragraphs(text):
    return [" ".join(p.split()) for p in re.split(r"\n\s*\n", text.strip()) if p.strip()]


def metainfo(app, today):
    m = app["manifest"]
    e = escape
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<component type="desktop-application">',
           f"  <id>{e(app['app_id'])}</id>",
           "  <metadata_license>CC0-1.0</metadata_license>",
           f"  <project_license>{e(m['license'])}</project_license>",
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


def review_metainfo(path):
    """What a store's check would say of the manifest's own words (a short
    description, say), as warnings; an upper-case app id is the studio's choice."""
    if not shutil.which("appstreamcli"):
        return
    found = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", path],
                           capture_output=True, text=True)
    for line in found.stdout.splitlines():
        remark = re.match(r"^[EWIP]: [^ ]+ ([a-z0-9-]+)", line)
        if remark and remark.group(1) != "cid-contains-uppercase-letter":
            print(f"cabinet-pack: warning: appstreamcli: {line[3:].strip()}", file=sys.stderr)
