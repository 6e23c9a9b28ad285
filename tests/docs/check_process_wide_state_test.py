#!/usr/bin/env python3
"""check-process-wide-state on small trees: one source file, its object and a
table, each case with one fault or none.

Usage: check_process_wide_state_test.py CHECK"""

import subprocess
import sys
import tempfile
from pathlib import Path

HEADER = "| where | what | why it is process-wide |\n|---|---|---|\n"

# (name, source of room/src/a.cc, table rows, whether the check passes, what it must say)
CASES = [
    ("a namespace-scope variable the table lacks",
     "namespace cabinet::room { int counter = 0; int next() { return ++counter; } }",
     "", False, "`counter` is process-wide state"),
    ("a function-local static the table lacks",
     "namespace cabinet::room { int next() { static int n = 0; return ++n; } }",
     "", False, "`next::n` is process-wide state"),
    ("a static member the table lacks",
     "namespace cabinet::room { struct Pool { static int size; }; int Pool::size = 4; }",
     "", False, "`Pool::size` is process-wide state"),
    ("each named in its file's row",
     "namespace cabinet::room { namespace { int counter = 0; }"
     " int next() { static int n = 0; return ++n + ++counter; } }",
     "| `room/src/a.cc` | `counter`, `next::n` | a reason |\n", True, "2 process-wide"),
    ("named in another file's row",
     "namespace cabinet::room { int counter = 0; }",
     "| `room/src/b.cc` | `counter` | a reason |\n", False, "`counter` is process-wide state"),
    ("constants, however they are made, need no row",
     "#include <string>\nnamespace cabinet::room { const std::string kName = \"x\";"
     " const std::string& name() { static const std::string n = kName + \"y\"; return n; }"
     " constexpr int kSize = 3; int size() { return kSize; } }",
     "", True, "0 process-wide"),
    ("a row for a variable that has gone",
     "namespace cabinet::room { int next() { return 1; } }",
     "| `room/src/a.cc` | `counter` | a reason |\n", False, "no such variable any more"),
]


def run_case(check, source, rows):
    with tempfile.TemporaryDirectory() as top:
        tree, build = Path(top, "src"), Path(top, "build")
        (tree / "room" / "src").mkdir(parents=True)
        (tree / "docs").mkdir()
        (tree / "room" / "src" / "a.cc").write_text(source + "\n")
        (tree / "docs" / "development.md").write_text("Text.\n\n" + HEADER + rows + "\nMore.\n")
        obj = build / "room" / "CMakeFiles" / "room.dir" / "src" / "a.cc.o"
        obj.parent.mkdir(parents=True)
        subprocess.run(["c++", "-std=c++20", "-O1", "-c", str(tree / "room/src/a.cc"), "-o",
                        str(obj)], check=True)
        result = subprocess.run([check, str(tree), str(build)], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


def main():
    check = sys.argv[1]
    failures = 0
    for name, source, rows, passes, says in CASES:
        status, output = run_case(check, source, rows)
        if (status == 0) != passes or says not in output:
            failures += 1
            print(f"FAIL {name}: status {status}, wanted {'0' if passes else 'non-zero'} "
                  f"and {says!r} in:\n{output}")
        else:
            print(f"ok   {name}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
