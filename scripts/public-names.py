#!/usr/bin/env python3
"""Keeps every exported name of the shared libraries findable in the headers.

Many public headers declare their functions through token-pasting macros, so
a name such as Mivo_HNMIterlyzer_Float_IterNextTo never appears in them
literally. Such headers carry a comment block that lists the names their
macros declare.

  public-names.py check  LIB.so...   every exported name appears literally in
                                     a public header (status 1 and the missing
                                     names otherwise)
  public-names.py update LIB.so...   rewrites the comment blocks from the
                                     preprocessed headers (compiler: $CXX or c++)

Exported names are the library's dynamic symbols outside any C++ namespace.
"""

import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARIES = ["kesh", "sorv", "mivo", "quor"]
MARKER = "// Names declared here through macros, listed so that a search finds them:"
ENTRY = "//   "
WIDTH = 100
TYPE_WORDS = {"Float", "Double", "Int", "UInt", "Short", "UShort", "Char", "UChar",
              "Int8", "UInt8", "Int16", "UInt16", "Int32", "UInt32", "Int64", "UInt64"}
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def exported_names(library):
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", library],
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3 or parts[1] not in "TDBRVWiu":
            continue
        name = parts[2].split("(", 1)[0]
        if IDENT.fullmatch(name) and name not in ("_init", "_fini"):
            names.add(name)
    return names


def public_headers():
    for lib in LIBRARIES:
        base = os.path.join(ROOT, lib, "include")
        for folder, _, files in sorted(os.walk(base)):
            for f in sorted(files):
                if f.endswith(".h"):
                    yield os.path.join(folder, f)


def without_block(lines):
    """The header's lines without its name list, and the index in lines of
    each line kept."""
    kept, origin, skipping = [], [], False
    for i, line in enumerate(lines):
        if line == MARKER:
            skipping = True
            continue
        if skipping and line.startswith(ENTRY):
            continue
        if skipping and line == "":
            skipping = False
            continue
        skipping = False
        kept.append(line)
        origin.append(i)
    return kept, origin


def check(libraries):
    text = "\n".join(open(h, encoding="utf-8").read() for h in public_headers())
    present = set(IDENT.findall(text))
    missing = []
    for library in libraries:
        missing += sorted((n, os.path.basename(library)) for n in exported_names(library) - present)
    for name, lib in missing:
        print(f"{lib}: {name} appears in no public header")
    if missing:
        print(f"{len(missing)} exported names are not findable: list them with "
              f"'python3 scripts/public-names.py update <the libraries>'")
        return 1
    print("every exported name appears in a public header")
    return 0


def expanded_tokens(header, cxx):
    """(token, line) of the header's own lines after preprocessing, in order,
    and the set of tokens of the headers it includes."""
    includes = sum((["-I", os.path.join(ROOT, lib, "include")] for lib in LIBRARIES), [])
    cflags = subprocess.run(["pkg-config", "--cflags", "libcjson"], capture_output=True,
                            text=True).stdout.split()
    out = subprocess.run([cxx, "-std=c++20", "-E", "-x", "c++", *includes, *cflags, header],
                         check=True, capture_output=True, text=True).stdout
    own, line_no, result, included = False, 0, [], set()
    marker = re.compile(r'^# (\d+) "(.*)"')
    for line in out.splitlines():
        m = marker.match(line)
        if m:
            line_no = int(m.group(1))
            own = os.path.realpath(m.group(2)) == os.path.realpath(header)
            continue
        if own:
            result += [(t, line_no) for t in IDENT.findall(line)]
        else:
            included.update(IDENT.findall(line))
        line_no += 1
    return result, included


def stem(name):
    return "_".join("*" if part in TYPE_WORDS else part for part in name.split("_"))


def block_lines(names):
    """The list: one group of type twins per line (or more), in columns."""
    groups = {}
    for n in names:
        groups.setdefault(stem(n), []).append(n)
    column = max(len(n) for n in names) + 2
    per_line = max(1, (WIDTH - len(ENTRY)) // column)
    lines = [MARKER]
    for group in groups.values():
        for i in range(0, len(group), per_line):
            row = group[i:i + per_line]
            lines.append(ENTRY + "".join(n.ljust(column) for n in row[:-1]) + row[-1])
    return lines + [""]


def insertion_point(lines, first_use):
    """Index before the macro definition that declares the names (with its
    comment), or before the line that first uses it."""
    target = first_use
    words = IDENT.findall(lines[first_use])
    if words:
        define = re.compile(r"#define\s+" + re.escape(words[0]) + r"\b")
        for i, line in enumerate(lines):
            if define.match(line):
                target = i
                break
    while target > 0 and lines[target - 1].startswith("//"):
        target -= 1
    return target


def update(libraries):
    cxx = os.environ.get("CXX", "c++")
    exported = set()
    for library in libraries:
        exported |= exported_names(library)
    changed = 0
    for header in public_headers():
        raw = open(header, encoding="utf-8").read().split("\n")
        lines, origin = without_block(raw)
        literal = set(IDENT.findall("\n".join(lines)))
        names, first_line = [], None
        # A name the included headers declare already is listed there.
        tokens, included = expanded_tokens(header, cxx)
        known = literal | included
        for token, line_no in tokens:
            if token in exported and token not in known and token not in names:
                names.append(token)
                if first_line is None:
                    first_line = line_no
        if names:
            # Line numbers count the header as it is on disk (with its old block).
            first_use = next(i for i, o in enumerate(origin) if o >= first_line - 1)
            at = insertion_point(lines, first_use)
            lines[at:at] = block_lines(names)
        if lines != raw:
            with open(header, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            changed += 1
            print(f"{os.path.relpath(header, ROOT)}: {len(names)} names")
    print(f"{changed} headers updated")
    return 0


def main(argv):
    if len(argv) < 3 or argv[1] not in ("check", "update"):
        print(__doc__.strip())
        return 2
    return check(argv[2:]) if argv[1] == "check" else update(argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
