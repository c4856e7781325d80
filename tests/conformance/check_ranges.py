#!/usr/bin/env python3
"""Checks the Python front end against CPython's own parser.

Runs ranges_dump (the front end) and CPython's ast.parse over the same bytes of every .py file
of this machine's Python installation (standard library and site-packages) and compares

  - the verdict: accepted or rejected;
  - for accepted files, the byte ranges of every statement, expression and match pattern;
  - the invariants ranges_dump checks by itself (ranges nest, tokens tile the text, ...).

It prints the number of disagreements and a sample of them, and exits 1 when there is any.

CPython here may be older than the grammar the front end follows (3.14). The differences that
are ours by design, or quirks of CPython's positions, are adjusted for below, each with its
reason; everything else is compared as is:

  1. A decorated def or class starts at the "@" of its first decorator for us; CPython starts
     it at "def"/"class"/"async".
  2. An "elif" is a clause of its If for us; CPython nests an If (starting at "elif") in the
     orelse of the previous one. Those nested Ifs are dropped; their children are kept.
  3. Inside f-strings, CPython before 3.12 places the Constant and FormattedValue pieces and
     a format spec's JoinedStr over the whole string, and we have no expression nodes for
     them: they are dropped. It also misplaces the expressions of fields nested in a format
     spec (f"{x:{width}}"): those are dropped on both sides. And it stretches a field's bare
     tuple (f"{a, b}") over the braces: the braces are taken off. Every other expression of a
     replacement field is compared.
  4. A generator expression that is a call's only argument, f(x for x in y), includes the
     call's parentheses in CPython; both sides report it, so it is compared as is.
  5. A file declaring an encoding other than UTF-8 is decoded by CPython with that codec; we
     always read UTF-8. Once CPython has accepted the declaration itself, such a file is
     judged by CPython from its UTF-8 text.
  6. Files that are not valid UTF-8 cannot be read by us at all; they are counted, not
     compared.
  7. A compound statement ends where its last nested statement ends for us; CPython also
     takes in a ';' after that statement.
"""

import argparse
import ast
import os
import site
import subprocess
import sys
import sysconfig
import threading
import warnings

OUR_KIND_TO_CPYTHON = {
    "ExprStmt": "Expr",
    "FString": "JoinedStr",
    "TString": "TemplateStr",
    "StringLiteral": "Constant",
    "BytesLiteral": "Constant",
    "NumberLiteral": "Constant",
    "BooleanLiteral": "Constant",
    "NoneLiteral": "Constant",
    "EllipsisLiteral": "Constant",
}


COMPOUND_STATEMENTS = (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.If, ast.For,
                       ast.AsyncFor, ast.While, ast.With, ast.AsyncWith, ast.Try,
                       getattr(ast, "TryStar", ast.Try), ast.Match)


def python_files():
    roots = {sysconfig.get_paths()["stdlib"], sysconfig.get_paths()["purelib"],
             sysconfig.get_paths()["platlib"]}
    roots.update(site.getsitepackages())
    user = site.getusersitepackages()
    if isinstance(user, str):
        roots.add(user)
    files = set()
    for root in sorted(roots):
        if not os.path.isdir(root):
            continue
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in filenames:
                if name.endswith(".py"):
                    files.add(os.path.join(dirpath, name))
    return sorted(files)


def line_starts(data, first):
    """Byte offset of each line's start; lines end at \\n, \\r\\n or a lone \\r as in CPython."""
    starts = [first]
    i = first
    n = len(data)
    while i < n:
        c = data[i]
        if c == 0x0A:
            starts.append(i + 1)
        elif c == 0x0D and (i + 1 >= n or data[i + 1] != 0x0A):
            starts.append(i + 1)
        i += 1
    return starts


class CPythonRanges:
    """The ranges CPython gives one file, adjusted as the module docstring says."""

    def __init__(self, data, tree):
        self.data = data
        bom = 3 if data.startswith(b"\xef\xbb\xbf") else 0
        self.starts = line_starts(data, bom)
        self.nodes = []
        for stmt in tree.body:
            self.visit(stmt)

    def offset(self, line, col):
        return self.starts[line - 1] + col

    def range_of(self, node):
        return (self.offset(node.lineno, node.col_offset),
                self.offset(node.end_lineno, node.end_col_offset))

    def family(self, node):
        if isinstance(node, ast.stmt):
            return "S"
        if isinstance(node, ast.expr):
            return "E"
        if isinstance(node, ast.pattern):
            return "P"
        return None

    def decorated_start(self, node, start):
        if not getattr(node, "decorator_list", None):
            return start
        first = self.offset(node.decorator_list[0].lineno, node.decorator_list[0].col_offset)
        at = first - 1
        while at >= 0 and self.data[at] in b" \t\f\\\r\n":
            at -= 1
        return at if at >= 0 and self.data[at:at + 1] == b"@" else start

    def compound_end(self, node, end):
        """Rule 7: a compound statement ends with its last statement, not with a ';' after it."""
        if not isinstance(node, COMPOUND_STATEMENTS):
            return end
        while end > 0 and self.data[end - 1:end] == b";":
            end -= 1
            while end > 0 and self.data[end - 1:end] in (b" ", b"\t", b"\f"):
                end -= 1
        return end

    def is_elif(self, node):
        if not isinstance(node, ast.If):
            return False
        start = self.offset(node.lineno, node.col_offset)
        return self.data[start:start + 4] == b"elif"

    def visit(self, node):
        family = self.family(node)
        if isinstance(node, ast.JoinedStr):
            start, end = self.range_of(node)
            self.nodes.append(("E", "JoinedStr", start, end))
            self.visit_fstring(node, start, end)
            return
        if family is not None and not self.is_elif(node):
            start, end = self.range_of(node)
            start = self.decorated_start(node, start)
            end = self.compound_end(node, end)
            self.nodes.append((family, type(node).__name__, start, end))
        for child in ast.iter_child_nodes(node):
            self.visit(child)

    def visit_fstring(self, node, start, end):
        for value in node.values:
            if not isinstance(value, ast.FormattedValue):
                continue
            first = len(self.nodes)
            self.visit(value.value)
            if first < len(self.nodes):
                self.unbrace_tuple(first)

    def unbrace_tuple(self, index):
        """Rule 3: 3.11 stretches a field's bare tuple, f"{a, b}", over the braces."""
        family, kind, start, end = self.nodes[index]
        if kind != "Tuple" or self.data[start:start + 1] != b"{":
            return
        start += 1
        end -= 1
        while self.data[start:start + 1] in (b" ", b"\t", b"\n", b"\r", b"\f"):
            start += 1
        while self.data[end - 1:end] in (b" ", b"\t", b"\n", b"\r", b"\f"):
            end -= 1
        self.nodes[index] = (family, kind, start, end)


def declares_other_encoding(data):
    """Whether the coding declaration names an encoding other than UTF-8 (rule 5)."""
    import tokenize
    import io
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    except SyntaxError:
        return False
    return encoding not in ("utf-8", "utf-8-sig")


# CPython runs out of stack or memory on some very deep expressions; the front end may accept or
# reject those, and either agrees with it.
CPYTHON_GAVE_UP = "CPython gave up"


def cpython_verdict(data):
    """CPython's tree for the file, or None and its error."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        tree, error = cpython_parse(data)
        if declares_other_encoding(data) and not is_encoding_error(error):
            tree, error = cpython_parse(data.decode("utf-8"))
    return tree, error


def cpython_parse(source):
    try:
        return ast.parse(source), None
    except (SyntaxError, ValueError) as error:
        return None, str(error)
    except (MemoryError, RecursionError):
        return None, CPYTHON_GAVE_UP


def is_encoding_error(error):
    """Whether CPython refused the coding declaration itself, which we check too."""
    return error is not None and any(
        text in error for text in ("unknown encoding", "encoding problem", "not a text encoding"))


def read_dump(stream):
    """Yields (path, verdict line, node tuples, invariant problems) per file."""
    path = None
    verdict = None
    nodes = []
    problems = []
    for line in stream:
        line = line.rstrip("\n")
        if line.startswith("F "):
            if path is not None:
                yield path, verdict, nodes, problems
            path, verdict, nodes, problems = line[2:], None, [], []
        elif line.startswith("V "):
            verdict = line[2:]
        elif line.startswith("I "):
            problems.append(line[2:])
        else:
            family, kind, start, end = line.split(" ")
            if family == "e":
                continue  # rule 3: inside a format spec
            nodes.append((family, OUR_KIND_TO_CPYTHON.get(kind, kind), int(start), int(end)))
    if path is not None:
        yield path, verdict, nodes, problems


def compare(path, data, verdict, ours, problems, report):
    tree, error = cpython_verdict(data)
    for problem in problems:
        report(path, "invariant: " + problem)
    if error == CPYTHON_GAVE_UP:
        return
    if verdict.startswith("ERR") and tree is None:
        return
    if verdict.startswith("ERR"):
        report(path, "we reject what CPython accepts: " + verdict)
        return
    if tree is None:
        report(path, "we accept what CPython rejects: " + error)
        return
    expected = CPythonRanges(data, tree)
    got = ours
    want = expected.nodes
    missing = sorted(set_difference(want, got), key=lambda n: n[2])
    extra = sorted(set_difference(got, want), key=lambda n: n[2])
    for node in missing[:3]:
        report(path, "CPython has %s %s %d..%d %r, we do not" % (
            node[0], node[1], node[2], node[3], data[node[2]:node[3]][:60]))
    for node in extra[:3]:
        report(path, "we have %s %s %d..%d %r, CPython does not" % (
            node[0], node[1], node[2], node[3], data[node[2]:node[3]][:60]))


def set_difference(a, b):
    """The elements of multiset a not matched in multiset b."""
    counts = {}
    for item in b:
        counts[item] = counts.get(item, 0) + 1
    out = []
    for item in a:
        if counts.get(item, 0):
            counts[item] -= 1
        else:
            out.append(item)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dumper", help="path of the built ranges_dump")
    parser.add_argument("files", nargs="*", help="files to check (default: the installation's)")
    parser.add_argument("--sample", type=int, default=40, help="disagreements to print")
    args = parser.parse_args()
    sys.setrecursionlimit(100000)

    files = args.files or python_files()
    proc = subprocess.Popen([args.dumper], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True, encoding="utf-8", errors="surrogateescape")

    def feed():
        for f in files:
            proc.stdin.write(f + "\n")
        proc.stdin.close()

    threading.Thread(target=feed, daemon=True).start()

    disagreements = []
    files_with_disagreements = set()

    def report(path, what):
        disagreements.append((path, what))
        files_with_disagreements.add(path)

    counts = {"files": 0, "accepted": 0, "rejected": 0, "unreadable": 0}
    for path, verdict, nodes, problems in read_dump(proc.stdout):
        counts["files"] += 1
        if verdict == "UNREADABLE":
            counts["unreadable"] += 1
            continue
        counts["accepted" if verdict == "OK" else "rejected"] += 1
        with open(path, "rb") as f:
            data = f.read()
        compare(path, data, verdict, nodes, problems, report)
    status = proc.wait()
    if status != 0:
        report(args.dumper, "exited with status %d" % status)

    print("files: %(files)d (accepted %(accepted)d, rejected %(rejected)d, "
          "not UTF-8 %(unreadable)d)" % counts)
    for path, what in disagreements[:args.sample]:
        print("  %s: %s" % (path, what))
    print("disagreements: %d in %d files" % (len(disagreements), len(files_with_disagreements)))
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
