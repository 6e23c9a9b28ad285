"""Files written from templates/ with {{NAME}} fields filled in."""

import os
import re

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")


def fill(name, **values):
    """templates/NAME with each {{KEY}} replaced; every field must be given."""
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        text = f.read()

    def value(match):
        return values[match.group(1)]

    fields = set(re.findall(r"\{\{([A-Z_]+)\}\}", text))
    missing = fields - set(values)
    if missing:
        raise KeyError(f"{name}: no value for {', '.join(sorted(missing))}")
    return re.sub(r"\{\{([A-Z_]+)\}\}", value, text)
