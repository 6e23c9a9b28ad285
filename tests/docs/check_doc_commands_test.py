#!/usr/bin/python3
"""check-doc-commands on small trees, one fault each: the check must name it."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import subprocess
import sys
import tempfile

CHECK, BUILD = sys.argv[1:3]

TREE = {
    ".ci/run": "exec ./scripts/test\n",
    "scripts/test": '"$top/scripts/build" -DCABINET_WERROR=ON\n',
    "scripts/build": "cmake \"$@\"\n",
    "tests/x/CMakeLists.txt": "add_test(NAME x.runs COMMAND runs.sh)\n",
    "tests/x/runs.sh": "tool --flag input\n",
    "tests/x/unused.sh": "other --flag\n",
    "docs/other.md": "# Other page\n\n## A heading\n",
}

GOOD = """# Page

See [the other page](docs/other.md#a-heading) and `tests/x/runs.sh`.

<!-- commands: ci -->
```sh
./scripts/test
./scripts/build -DCABINET_WERROR=ON
```

<!-- commands: tested by tests/x/runs.sh -->
```sh
tool --flag input   # a comment
```

<!-- commands: run -->
```sh
true
```

<!-- commands: synopsis -->
```sh
build/cabinet [--windowed] [--port PORT]
```

```json
{ "a": 1 }
```
"""

# (what is wrong, the README, what the check must say)
CASES = [
    ("a path not in the tree", "Read `tests/x/gone.sh`.\n", "`tests/x/gone.sh` is not in the tree"),
    ("a link to no file", "[x](docs/gone.md)\n", "the link docs/gone.md leads nowhere"),
    ("a link to no heading", "[x](docs/other.md#gone)\n", "docs/other.md has no heading #gone"),
    ("a test that does not exist", "Run `engine.app.no-such-test`.\n", "names no test"),
    ("a shell block nobody runs", "```sh\nrm -rf /\n```\n", "says not who runs it"),
    ("a block with no language", "```\n./scripts/test\n```\n", "names no language"),
    ("an indented block", "Text.\n\n    ./scripts/test\n", "an indented code block"),
    ("CI does not run it", "<!-- commands: ci -->\n```sh\n./scripts/deploy\n```\n",
     "'scripts/deploy' is not run by CI"),
    ("CI runs it without that option",
     "<!-- commands: ci -->\n```sh\n./scripts/build -DCABINET_FUZZ=ON\n```\n",
     "CI never runs scripts/build with -DCABINET_FUZZ=ON"),
    ("CI's script reads no such variable",
     "<!-- commands: ci -->\n```sh\nFAST=1 ./scripts/test\n```\n", "scripts/test reads no FAST"),
    ("the test does not run that program",
     "<!-- commands: tested by tests/x/runs.sh -->\n```sh\nsudo apt-get install x\n```\n",
     "'apt-get' of 'sudo apt-get install x' appears in none of tests/x/runs.sh"),
    ("the test does not pass that option",
     "<!-- commands: tested by tests/x/runs.sh -->\n```sh\ntool --other\n```\n",
     "'--other' of 'tool --other' appears in none"),
    ("a file no test runs",
     "<!-- commands: tested by tests/x/unused.sh -->\n```sh\nother --flag\n```\n",
     "tests/x/unused.sh is run by no registered test"),
    ("a failing command", "<!-- commands: run -->\n```sh\nfalse\n```\n", "the block fails with status 1"),
    ("a ctest selection of nothing",
     "<!-- commands: run -->\n```sh\ncd build\nctest -R '^no-such-room\\.'\n```\n",
     "the block fails"),
    ("an option the program lacks",
     "<!-- commands: synopsis -->\n```sh\nbuild/cabinet [--no-such-option]\n```\n",
     "build/cabinet --help does not know --no-such-option"),
    ("an unknown marker", "<!-- commands: maybe -->\n```sh\ntrue\n```\n", "unknown commands comment"),
]


def load_check():
    loader = importlib.machinery.SourceFileLoader("check_doc_commands", CHECK)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


# The cases run in this one interpreter, against one BuildFacts: the build's
# test list and --help are asked once, not once a case.
CHECKER = load_check()
FACTS = CHECKER.BuildFacts(os.path.abspath(BUILD))


def write_tree(top, readme):
    for rel, text in dict(TREE, **{"README.md": readme}).items():
        os.makedirs(os.path.dirname(os.path.join(top, rel)), exist_ok=True)
        with open(os.path.join(top, rel), "w") as f:
            f.write(text)


def check(readme):
    with tempfile.TemporaryDirectory() as top:
        write_tree(top, readme)
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = CHECKER.main([top, BUILD], FACTS)
        return status, output.getvalue()


def check_as_a_command(readme):
    with tempfile.TemporaryDirectory() as top:
        write_tree(top, readme)
        run = subprocess.run([CHECK, top, BUILD], capture_output=True, text=True, timeout=300)
        return run.returncode, run.stdout + run.stderr


failed = 0
status, output = check(GOOD)
if status != 0:
    print(f"FAILED: a good page is refused:\n{output}")
    failed = 1
for what, readme, expected in CASES:
    status, output = check(GOOD + "\n" + readme)
    if status == 0 or expected not in output:
        print(f"FAILED: {what}: expected a failure saying {expected!r}, got status {status}:\n{output}")
        failed = 1
    else:
        print(f"ok: {what}")
# The command itself: its status and what it prints, for one faulty page.
what, readme, expected = CASES[0]
status, output = check_as_a_command(GOOD + "\n" + readme)
if status != 1 or expected not in output:
    print(f"FAILED: the command on {what}: expected status 1 saying {expected!r}, "
          f"got status {status}:\n{output}")
    failed = 1
else:
    print(f"ok: the command on {what}")
sys.exit(failed)
