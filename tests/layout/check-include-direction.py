#!/usr/bin/python3
"""Checks that every #include of the program's sources goes with the direction of its folders.

    check-include-direction.py FOLDER-RULES SOURCE-FOLDER

FOLDER-RULES is the file the build writes (cmake/Folders.cmake): a line
"folder settings: platform" says that src/settings may include headers of its
own folder and of src/platform; a line "file main.cpp: startup platform/gtk"
says the same of one program's own file, which may also include what those
folders use. The build already fails when a folder calls into one it does not
use; this catches the uses that do not link, such as a constant or an inline
function from a header. Every offender is printed with its line; the exit
status is 1 when there is one, and also when a folder of sources has no rule.
"""

import re
import sys
from collections import defaultdict
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_rules(path):
    folders = defaultdict(set)
    files = {}
    for line in Path(path).read_text().splitlines():
        if not line.strip():
            continue
        head, _, uses = line.partition(":")
        kind, name = head.split(maxsplit=1)
        used = set(uses.split())
        if kind == "folder":
            folders[name] |= used
        else:
            files[name] = used
    return folders, files


def closure(folders, start):
    seen = set()
    todo = list(start)
    while todo:
        folder = todo.pop()
        if folder in seen:
            continue
        seen.add(folder)
        todo.extend(folders.get(folder, ()))
    return seen


def main(rules_path, source_root):
    folders, files = read_rules(rules_path)
    root = Path(source_root)
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(root).as_posix()
        own = str(Path(relative).parent.as_posix())
        if relative in files:
            allowed = closure(folders, files[relative]) | {own}
        elif own in folders:
            allowed = folders[own] | {own}
        else:
            problems.append(f"{relative}: the folder {own!r} is no folder library of the program (src/CMakeLists.txt)")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = Path(match.group(1)).parent.as_posix()
            if included == ".":
                continue
            if included not in allowed:
                problems.append(f"{relative}:{number}: includes {match.group(1)!r}, but {own or 'the program'} "
                                f"may only use {', '.join(sorted(allowed - {own})) or 'nothing else'}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
