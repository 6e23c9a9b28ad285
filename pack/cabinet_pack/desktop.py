"""The desktop entry (APPID.desktop) every output carries."""


def desktop_escape(text):
    return text.replace("\\", "\\\\")


def categories(manifest):
    """"Game" first, as every game's entry has it, then the manifest's own."""
    return ["Game"] + [c for c in manifest.get("categories", []) if c != "Game"]


def desktop_entry(app, exec_line):
    m = app["manifest"]
    lines = [
        "[Desktop Entry]",
        "Type=Application",
        f"Name={desktop_escape(app['title'])}",
        f"Comment={desktop_escape(m['summary'])}",
        f"Exec={exec_line}",
        f"Icon={app['app_id']}",
        "Terminal=false",
        "Categories=" + "".join(c + ";" for c in categories(m)),
        "StartupNotify=true",
        f"StartupWMClass={app['app_id']}",
    ]
    if m.get("keywords"):
        lines.append("Keywords=" + "".join(desktop_escape(k) + ";" for k in m["keywords"]))
    if app["schemes"]:
        lines.append("MimeType=" + "".join(f"x-scheme-handler/{s};" for s in app["schemes"]))
    return "\n".join(lines) + "\n"
