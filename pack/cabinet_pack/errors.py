"""What a run can end with, and how its words are made safe to print."""

import json
import unicodedata

EXIT_REFUSED = 2


class PackError(Exception):
    """A refusal: one line per problem, each naming the item and the reason."""

    def __init__(self, *problems):
        super().__init__(*problems)
        self.problems = list(problems)

    def __str__(self):
        return "; ".join(self.problems)


class ToolError(Exception):
    """A tool the packer runs failed."""


def one_line(text):
    return " ".join(str(text).split())


def printable(text):
    """TEXT with every control character escaped as JSON writes it (\\n,
    \\u001b, ...): a manifest's words cannot move the cursor, clear the
    screen or forge a line when printed."""
    return "".join(json.dumps(c)[1:-1] if unicodedata.category(c) in ("Cc", "Zl", "Zp")
                   else c for c in str(text))
