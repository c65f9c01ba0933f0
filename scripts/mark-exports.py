#!/usr/bin/env python3
"""Marks the exported declarations of the libraries' public headers.

The libraries are built with hidden symbols: a function or variable is
visible to callers only when its declaration carries its library's macro
(KESH_API, SORV_API, MIVO_API, QUOR_API from kesh/Compiler.h). This script
puts the macro before every namespace-level function declaration and extern
variable declaration that lacks it, inside the declaration macros too
(realigning their line continuations), and adds the include.

  mark-exports.py           marks what is missing, in place
  mark-exports.py --check   status 1 and the headers that lack a mark

Inline functions, types, constants and member function pointers are left
alone.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARIES = ["kesh", "sorv", "mivo", "quor"]
# Private headers whose functions the tests call.
PRIVATE_EXPORTED = ["mivo/src/F0Scratch.h"]
INCLUDE = '#include "kesh/Compiler.h"'
MARKED = re.compile(r"\b(KESH|SORV|MIVO|QUOR)_API\b")
NOT_A_FUNCTION = re.compile(
    r"^(typedef|using|struct|class|enum|union|namespace|return|static_assert|constexpr|inline|static|"
    r"friend|template\s*<[^;]*>\s*(struct|class|using|inline|constexpr))\b")
MACRO_CALL_LINE = re.compile(r"^\s*[A-Z_][A-Z0-9_]*\s*\(.*\)\s*$")


def headers():
    for lib in LIBRARIES:
        for folder, _, files in sorted(os.walk(os.path.join(ROOT, lib, "include"))):
            for f in sorted(files):
                if f.endswith(".h") and f != "Compiler.h":
                    yield lib, os.path.join(folder, f)
    for rel in PRIVATE_EXPORTED:
        yield rel.split("/")[0], os.path.join(ROOT, rel)


def code_of(line):
    """The line with comments and string contents blanked, columns kept."""
    out, i, n = list(line), 0, len(line)
    while i < n:
        if line[i] == '"':
            j = i + 1
            while j < n and line[j] != '"':
                j += 2 if line[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        elif line.startswith("//", i):
            for k in range(i, n):
                out[k] = " "
            break
        elif line.startswith("/*", i):
            j = line.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                out[k] = " "
            i = j
        else:
            i += 1
    return "".join(out)


def is_declaration(text):
    """A function declaration or extern variable, from its first character
    to its ';' (comments blanked)."""
    t = " ".join(text.split())
    if not t.endswith(";") or MARKED.search(t) or NOT_A_FUNCTION.match(t):
        return False
    if t.startswith("extern"):
        return not t.startswith('extern "')
    if "(" not in t or "{" in t:
        return False
    head = t.split("(", 1)[0].strip()
    if "=" in head or re.match(r"^[^(]*\(\s*\*", t):
        return False  # a variable, or a function pointer
    m = re.search(r"[A-Za-z_][A-Za-z0-9_:]*$", head)
    if not m:
        return False
    before = head[: m.start()].strip()
    # "NAME(args);" is a macro call; a declaration has a type before its name.
    return before != "" and not (before.startswith("template") and before.endswith(">"))


def template_end(s, i):
    """Index after the '>' that closes the template parameter list opening at s[i:]."""
    i = s.index("<", i)
    depth = 0
    for k in range(i, len(s)):
        if s[k] == "<":
            depth += 1
        elif s[k] == ">":
            depth -= 1
            if depth == 0:
                return k + 1
    return None


def mark(lines, rows, macro, in_define):
    """Marks the declarations among lines[rows] (one stream of code). Returns
    the number marked."""
    count, depth, start, text = 0, 0, None, ""
    for row in rows:
        line = lines[row]
        body = line.rstrip()
        if in_define:
            if body.endswith("\\"):
                body = body[:-1]
            if row == rows[0]:
                m = re.match(r"\s*#\s*define\s+\w+(\([^)]*\))?", body)
                body = " " * m.end() + body[m.end():]
        elif body.lstrip().startswith("#"):
            continue
        code = code_of(body)
        if depth == 0 and MACRO_CALL_LINE.match(code):
            start, text = None, ""  # a statement of its own
            continue
        shift = 0  # columns added to this line so far
        for col, c in enumerate(code):
            if c == "}" and depth == 0:
                start, text = None, ""  # the end of a namespace
                continue
            if depth == 0 and start is None and not c.isspace():
                start, text = (row, col + shift), ""
            if depth == 0 and start is not None:
                text += c
            if c == "{":
                if depth == 0 and re.match(r"\s*(namespace\b|extern\s*\")", text):
                    start, text = None, ""
                else:
                    depth += 1
            elif c == "}":
                depth -= 1
                if depth == 0:
                    start, text = None, ""
            elif c == ";" and depth == 0 and start is not None:
                if is_declaration(text):
                    at_row, at_col = place(lines, start, text)
                    lines[at_row] = lines[at_row][:at_col] + macro + " " + lines[at_row][at_col:]
                    if at_row == row:
                        shift += len(macro) + 1
                    # Continuation lines aligned to the parenthesis move along.
                    for r in rows:
                        if at_row < r <= row:
                            indent = len(lines[r]) - len(lines[r].lstrip())
                            if indent > at_col and lines[r].strip() not in ("", "\\"):
                                lines[r] = " " * (len(macro) + 1) + lines[r]
                    count += 1
                start, text = None, ""
    return count


def place(lines, start, text):
    """Where the macro goes: before the declaration, after `extern`, or after
    the template parameter list (on the next line when that ends its line)."""
    row, col = start
    line = lines[row]
    t = text.lstrip()
    if t.startswith("extern"):
        return row, line.index("extern", col) + len("extern ")
    if t.startswith("template"):
        end = template_end(line, col)
        pos = end
        while pos < len(line) and line[pos] == " ":
            pos += 1
        if pos < len(line.rstrip("\\").rstrip()):
            return row, pos
        row += 1
        while lines[row].strip() in ("", "\\"):
            row += 1
        return row, len(lines[row]) - len(lines[row].lstrip())
    return row, col


def realign(lines, rows):
    """Puts the line continuations of a macro in one column again."""
    cont = [r for r in rows if lines[r].rstrip().endswith("\\")]
    bodies = {r: lines[r].rstrip()[:-1].rstrip() for r in cont}
    if bodies:
        width = max(len(b) for b in bodies.values()) + 1
        for r in cont:
            lines[r] = bodies[r].ljust(width) + "\\"


def add_include(lines):
    if INCLUDE in lines:
        return
    quoted = [k for k, l in enumerate(lines) if l.startswith('#include "')]
    angled = [k for k, l in enumerate(lines) if l.startswith("#include <")]
    if quoted:
        at = next((k for k in quoted if lines[k] > INCLUDE), quoted[-1] + 1)
        lines[at:at] = [INCLUDE]
    elif angled:
        lines[angled[-1] + 1:angled[-1] + 1] = ["", INCLUDE]
    else:
        k = 1
        while k < len(lines) and lines[k].startswith("//"):
            k += 1
        lines[k:k] = ["", INCLUDE]


def process(lib, path):
    macro = lib.upper() + "_API"
    lines = open(path, encoding="utf-8").read().split("\n")
    count, plain, i = 0, [], 0
    while i < len(lines):
        if re.match(r"\s*#\s*define\b", lines[i]):
            block = [i]
            while lines[block[-1]].rstrip().endswith("\\"):
                block.append(block[-1] + 1)
            marked = mark(lines, block, macro, True)
            if marked:
                realign(lines, block)
            count += marked
            i = block[-1] + 1
        else:
            plain.append(i)
            i += 1
    count += mark(lines, plain, macro, False)
    if count:
        add_include(lines)
    return count, lines


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print(__doc__.strip())
        return 2
    missing = 0
    for lib, path in headers():
        count, lines = process(lib, path)
        if not count:
            continue
        rel = os.path.relpath(path, ROOT)
        missing += count
        if check:
            print(f"{rel}: {count} declarations without {lib.upper()}_API")
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            print(f"{rel}: {count} marked")
    if check and missing:
        print("mark them with 'python3 scripts/mark-exports.py'")
        return 1
    if check:
        print("every public declaration carries its export macro")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
