"""What a run can end with, and how its words are made safe to print."""

EXIT_REFUSED = 2


class PackError(Exception):
    """A refusal: the item and the reason, on one line."""


class ToolError(Exception):
    """A tool the packer runs failed."""


def one_line(text):
    return " ".join(str(text).split())
