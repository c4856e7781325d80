#!/usr/bin/env python3
"""Runs `tarnwick check --fix --preview` over a copy of the machine's Python standard library and
checks that the fixes damaged nothing:

- every file CPython's ast.parse accepted before still parses, to the same syntax tree (only
  comments are ever removed, and they are not part of the tree);
- no file appeared or disappeared (no leftover temporary files either), and every file keeps
  its permission bits;
- a second `--fix` run fixes nothing and changes no byte;
- with --unsafe-fixes the same holds.

With --fixtures the tree is a set of small files built here instead, each holding comments
where deleting them is easy to get wrong.

Usage: fix_roundtrip.py TARNWICK [--source DIR | --fixtures] [--site-packages] [--keep]
"""

import argparse
import ast
import gc
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import sysconfig
import tempfile
import warnings

# Spread over the copies so that a rewrite that drops or resets the mode shows up.
MODES = (0o644, 0o755, 0o600, 0o640, 0o700)
RUN_TIMEOUT = 600
SHOWN = 20

# Every one of these parses with CPython, and each has comments to delete.
FIXTURES = {
    # Python honours an encoding declaration only on the first two lines: deleting the lines
    # before a later one must not move it up there.
    "coding_third_line.py": b'# a\n# b\n# vim: set fileencoding=latin-1 :\nx = "\xc3\xa9"\n',
    "coding_unknown_after_shebang.py":
        b"#!/usr/bin/env python3\n# about\n# -*- coding: bogus -*-\nx = 1\n",
    "coding_after_bom.py": b"\xef\xbb\xbf# a\n# b\n# coding: latin-1\nx = 1\n",
    "coding_after_backslash.py": b"\\\n# c\n# coding: bogus\nx = 1\n",
    "coding_trailing.py": b"# a\nx = 1  # coding: bogus\n",
    # A backslash joins the next line: deleting the comment line must not join the code after.
    "backslash.py": b"x = 1 \\\n# c\ny = 2\nz = [1, \\\n  # d\n 2]\nw = 3 \\\n    \\\n# e\nv = 4\n",
    "backslash_crlf.py": b"x = 1 \\\r\n# c\r\ny = 2\r\n",
    "backslash_cr.py": b"x = 1 \\\r# c\ry = 2\r",
    "backslash_at_end.py": b"x = 1 \\\n# c",
    "backslash_in_comment.py": b"x = 1\n# a \\\n# b\ny = 2\n",
    "backslash_in_string.py": b'x = "a\\\n# b"  # c\n',
    # Line ends of every kind, alone and mixed.
    "crlf.py": b"def f():\r\n    # c\r\n    return 1  # d\r\n",
    "lone_cr.py": b"x = 1\r# c\ry = 2  # d\rdef f():\r    # e\r    return 1\r",
    "mixed_line_ends.py": b"x = 1\r\n# a\ry = 2\n# b\r\nz = 3  # c\r",
    "form_feed.py": b"\x0c# c\nx = 1\n\x0c  # d\nif x:\n\x0c    # e\n    y = 2\n",
    "tabs.py": b"if x:\n\t# c\n\ty = 1\t# d\n",
    "no_final_newline.py": b"x = 1\n# c",
    "only_comments.py": b"# a\n#\n##\n# b\n",
    "bom_comment_only.py": b"\xef\xbb\xbf# c",
    "bom_then_code.py": b"\xef\xbb\xbf# a\nx = 1  # b\n",
    # Comments between and inside constructs.
    "blocks.py": (b"import os  # os\n\n\n# helper\n@decorator  # d\n# between\n@other\n"
                  b"def f(a,  # first\n      b):\n    # body\n    if a:\n        return b\n"
                  b"    # dedent\n    else:  # else\n        pass\n    # end\n# module end\n"),
    "if_else.py": b"if a:\n    b = 1\n# c\nelse:\n    d = 2\n",
    "brackets.py": b"x = {\n    # key\n    'a': 1,  # one\n}\nf(\n    1,  # arg\n    # kw\n    k=2,\n)\n",
    "strings.py": b'x = "# not a comment"  # real\ny = """\n# inside\n"""  # after\n',
    "semicolon.py": b"x = 1;  # c\n",
    "match.py": b"match x:\n    # c\n    case 1:  # d\n        pass\n",
    "kept_directives.py": (b"#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n# note\n"
                           b"x = 1  # type: ignore\ny = 2  # noqa: E501\n# TODO(ABC-1): later\n"),
    "unicode.py": "# \u00fc\nx = '\U0001f600'  # \U0001f600\n".encode(),
}

FIXED_LINE = re.compile(rb"^tarnwick: fixed (\d+) issue\(s\)$", re.M)


def python_files(source, site_packages):
    for dirpath, dirnames, filenames in os.walk(source):
        dirnames.sort()
        if not site_packages and "site-packages" in dirnames:
            dirnames.remove("site-packages")
        dirnames[:] = [d for d in dirnames if d != "__pycache__"]
        for name in sorted(filenames):
            if name.endswith(".py"):
                yield os.path.relpath(os.path.join(dirpath, name), source)


def copy_tree(source, files, dest):
    for i, rel in enumerate(files):
        target = os.path.join(dest, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(source, rel), target)
        os.chmod(target, MODES[i % len(MODES)])


def all_files(root):
    found = set()
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            found.add(os.path.relpath(os.path.join(dirpath, name), root))
    return found


def read(root, rel):
    with open(os.path.join(root, rel), "rb") as f:
        return f.read()


def mode_of(root, rel):
    return stat.S_IMODE(os.lstat(os.path.join(root, rel)).st_mode)


def parse(data):
    """The syntax tree, or the error text when CPython rejects the bytes."""
    try:
        return ast.parse(data), None
    except (SyntaxError, ValueError, MemoryError, RecursionError) as e:
        return None, f"{type(e).__name__}: {e}"


def run_tarnwick(binary, tree, extra):
    cmd = [binary, "check", "--fix", "--preview", *extra, "."]
    proc = subprocess.run(cmd, cwd=tree, capture_output=True, timeout=RUN_TIMEOUT)
    problems = []
    if proc.returncode not in (0, 1):
        problems.append(f"`{' '.join(cmd)}` exited with status {proc.returncode}")
    if b"Sanitizer" in proc.stderr or b"runtime error:" in proc.stderr:
        problems.append(f"`{' '.join(cmd)}` drew a sanitizer report: {proc.stderr[:300]!r}")
    fixed = FIXED_LINE.findall(proc.stderr)
    if len(fixed) != 1:
        problems.append(f"`{' '.join(cmd)}` printed no single 'fixed' line")
    count = int(fixed[0]) if len(fixed) == 1 else None
    return count, proc.stderr, problems


def tree_digest(tree):
    return hashlib.sha256(ast.dump(tree).encode()).digest()


class Snapshot:
    """Bytes and modes of the copied files, and for each file the digest of the syntax tree
    CPython makes of it (None when CPython rejects it)."""

    def __init__(self, root, files):
        self.data = {rel: read(root, rel) for rel in files}
        self.modes = {rel: mode_of(root, rel) for rel in files}
        self.digests = {}
        for rel, data in self.data.items():
            tree, _ = parse(data)
            self.digests[rel] = None if tree is None else tree_digest(tree)

    def parses(self, rel):
        return self.digests[rel] is not None


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a.splitlines(), b.splitlines())):
        if x != y:
            return f"line {i + 1} of the dump: {x[:100]!r} became {y[:100]!r}"
    return "dumps differ in length"


def check_fixed_tree(tree, before, verified):
    """Problems of a tree after `--fix`; `verified` maps contents already known to be good
    (per file) so that identical results are not parsed twice."""
    problems = []
    present = all_files(tree)
    for rel in sorted(present - set(before.data)):
        problems.append(f"{rel}: file appeared")
    for rel in sorted(set(before.data) - present):
        problems.append(f"{rel}: file lost")
    changed = 0
    for rel in sorted(set(before.data) & present):
        if mode_of(tree, rel) != before.modes[rel]:
            problems.append(
                f"{rel}: mode {oct(before.modes[rel])} became {oct(mode_of(tree, rel))}")
        after = read(tree, rel)
        if after == before.data[rel]:
            continue
        changed += 1
        if verified.get(rel) == after:
            continue
        if not before.parses(rel):
            # CPython rejects the original, so there is no tree to compare; tarnwick must
            # not have taken it for Python and rewritten it.
            problems.append(f"{rel}: rewritten although CPython rejects it")
            continue
        new_tree, error = parse(after)
        if new_tree is None:
            problems.append(f"{rel}: no longer parses: {error}")
            continue
        if tree_digest(new_tree) != before.digests[rel]:
            old_dump = ast.dump(parse(before.data[rel])[0])
            difference = first_difference(old_dump, ast.dump(new_tree))
            problems.append(f"{rel}: syntax tree changed: {difference}")
            continue
        verified[rel] = after
    return changed, problems


def check_second_run(binary, tree, extra):
    files = sorted(all_files(tree))
    data = {rel: read(tree, rel) for rel in files}
    count, _, problems = run_tarnwick(binary, tree, extra)
    if count not in (None, 0):
        problems.append(f"second run fixed {count} more issue(s)")
    for rel in files:
        if not os.path.exists(os.path.join(tree, rel)) or read(tree, rel) != data[rel]:
            problems.append(f"{rel}: changed by the second run")
    return problems


def round_trip(binary, source, files, before, work, extra, verified):
    tree = os.path.join(work, "unsafe" if extra else "safe")
    copy_tree(source, files, tree)
    label = " ".join(["--fix", "--preview", *extra])
    count, stderr, problems = run_tarnwick(binary, tree, extra)
    changed, tree_problems = check_fixed_tree(tree, before, verified)
    problems += tree_problems
    problems += check_second_run(binary, tree, extra)
    errors = sum(1 for line in stderr.splitlines() if line.startswith(b"error: "))
    print(f"{label}: fixed {count} issue(s) in {changed} file(s); "
          f"{errors} file(s) reported as unreadable or unparseable")
    if count == 0:
        problems.append(f"{label}: nothing was fixed, so nothing was tested")
    return [f"[{label}] {p}" for p in problems]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tarnwick")
    parser.add_argument("--source", default=sysconfig.get_paths()["stdlib"])
    parser.add_argument("--fixtures", action="store_true",
                        help="take the small built-in files instead of a source tree")
    parser.add_argument("--site-packages", action="store_true",
                        help="also take the site-packages below the source (slow)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary trees")
    args = parser.parse_args()
    binary = os.path.abspath(args.tarnwick)
    # Syntax trees hold no cycles; without collections the parsing runs several times faster.
    gc.disable()
    warnings.simplefilter("ignore")

    work = tempfile.mkdtemp(prefix="tarnwick-roundtrip-")
    if args.fixtures:
        args.source = os.path.join(work, "fixtures")
        os.makedirs(args.source)
        for name, data in FIXTURES.items():
            with open(os.path.join(args.source, name), "wb") as f:
                f.write(data)
    files = list(python_files(args.source, args.site_packages))
    try:
        original = os.path.join(work, "original")
        copy_tree(args.source, files, original)
        before = Snapshot(original, files)
        print(f"{len(files)} file(s) from {args.source}, "
              f"{sum(map(before.parses, files))} accepted by CPython {sys.version.split()[0]}")
        verified = {}
        problems = []
        problems += round_trip(binary, args.source, files, before, work, [], verified)
        problems += round_trip(binary, args.source, files, before, work, ["--unsafe-fixes"],
                               verified)
    finally:
        if args.keep:
            print(f"trees kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    for p in problems[:SHOWN]:
        print(p)
    if len(problems) > SHOWN:
        print(f"... and {len(problems) - SHOWN} more")
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
