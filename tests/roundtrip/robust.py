#!/usr/bin/env python3
"""Hostile inputs for `tarnwick check`: every run must end, within a time limit, with a summary
or an error line and a status of 0 or 1 (never a signal, never a sanitizer report), and `--fix`
must leave every file CPython parses with the same syntax tree and every other file untouched.

Inputs: degenerate files (empty, a lone byte-order mark, NUL bytes, lone carriage returns, a
10 MB line, 100,000 nested brackets, deep expressions and blocks, 200,000 comments, invalid
UTF-8), random bytes, truncated and damaged copies of standard-library files, and paths that are
not plain files (a directory named x.py, a FIFO, symbolic link loops), also through the hook. File permissions and ownership are tested where the user running the test allows it.

Usage: robust.py TARNWICK
"""

import ast
import json
import os
import random
import shutil
import stat
import subprocess
import sys
import sysconfig
import tempfile
import warnings

TIMEOUT = 120
SEED = 20240611


def nested(header, depth, body="pass  # innermost\n"):
    lines = [" " * (4 * i) + header(i) + "\n" for i in range(depth)]
    return "".join(lines) + " " * (4 * depth) + body


def degenerate_files():
    return {
        "empty.py": b"",
        "bom_only.py": b"\xef\xbb\xbf",
        "two_boms.py": b"\xef\xbb\xbf\xef\xbb\xbf# c\n",
        "nul.py": b"x = 1  # c\n\x00\ny = 2\n",
        "nul_in_comment.py": b"# a\x00b\nx = 1\n",
        "lone_cr.py": b"x = 1\r# c\ry = 2  # d\r",
        "mixed_line_ends.py": b"x = 1\r\n# a\ry = 2\n# b\r\n\r\r\nz = 3  # c\r",
        "cr_nul_hash.py": b"\r\x00\r#\x00",
        "lone_backslash.py": b"\\",
        "long_line.py": b'x = "' + b"a" * 10_000_000 + b'"  # c\n',
        "long_list_line.py": b"x = [" + b"1, " * 3_000_000 + b"]\n",
        "long_chain_line.py": b"x = " + b"1 + " * 2_500_000 + b"1\n",
        "long_comment.py": b"# " + b"word " * 2_000_000 + b"\n",
        "brackets.py": b"(" * 100_000 + b")" * 100_000 + b"\n",
        "open_brackets.py": b"[" * 100_000,
        "brackets_200.py": b"x = " + b"(" * 200 + b"1" + b")" * 200 + b"\n",
        "nots.py": b"x = " + b"not " * 100_000 + b"y\n",
        "minus.py": b"x = " + b"-" * 100_000 + b"y\n",
        "power.py": b"x = " + b"a**" * 100_000 + b"a\n",
        "lambdas.py": b"x = " + b"lambda: " * 100_000 + b"1\n",
        "attributes.py": b"x = a" + b".b" * 100_000 + b"\n",
        "calls.py": b"x = f" + b"()" * 100_000 + b"\n",
        "plus_1000.py": b"x = " + b" + ".join(b"a%d" % i for i in range(1000)) + b"\n",
        "plus_5000.py": b"x = " + b" + ".join(b"a%d" % i for i in range(5000)) + b"\n",
        "and_100k.py": b"x = " + b" and ".join(b"a" for _ in range(100_000)) + b"\n",
        "fstrings.py": b"x = " + b'f"{' * 3000 + b"1" + b'}"' * 3000 + b"\n",
        "def_99.py": nested(lambda i: f"def f{i}():", 99).encode(),
        "if_99.py": nested(lambda i: "if x:", 99).encode(),
        "if_100.py": nested(lambda i: "if x:", 100).encode(),
        "class_99.py": nested(lambda i: f"class C{i}:", 99).encode(),
        "try_99.py": nested(lambda i: "try:", 99, "pass\n").encode()
        + "".join(" " * (4 * i) + "except E:\n" + " " * (4 * i + 4) + "pass  # c\n"
                  for i in reversed(range(99))).encode(),
        "elif_50k.py": b"if a:\n    pass\n" + b"elif a:  # c\n    pass\n" * 50_000,
        "comments_200k.py": b"# c\n" * 200_000,
        "trailing_comments_200k.py": b"x = 1  # c\n" * 200_000,
        "block_comments_200k.py": b"def f():\n" + b"    # c\n" * 200_000 + b"    pass\n",
        "continued_comments.py": b"x = 1 \\\n# c\n" * 10_000,
        "backslashes.py": b"x = 1 \\\n" + b"\\\n" * 100_000 + b"# c\n",
        "many_lines.py": b"x = 1\n" * 1_000_000,
        "not_utf8.py": b'x = "\xff\xfe"  # c\n',
        "latin1_declared.py": b'# -*- coding: latin-1 -*-\nx = "\xe9"\n',
        "surrogate.py": b'x = "\xed\xa0\x80"\n',
        "unterminated_string.py": b'x = "abc\n# c\n',
        "unterminated_triple.py": b'x = """abc\n# c\n',
    }


def random_files(rng):
    return {f"random_{i}.py": bytes(rng.randrange(256) for _ in range(rng.randrange(1, 5000)))
            for i in range(20)}


def damaged_stdlib_files(rng):
    stdlib = sysconfig.get_paths()["stdlib"]
    sources = []
    for dirpath, dirnames, filenames in os.walk(stdlib):
        dirnames[:] = sorted(d for d in dirnames if d not in ("site-packages", "__pycache__"))
        sources += [os.path.join(dirpath, n) for n in sorted(filenames) if n.endswith(".py")]
    files = {}
    for i in range(60):
        with open(rng.choice(sources), "rb") as f:
            data = f.read()
        if data:
            files[f"truncated_{i}.py"] = data[:rng.randrange(len(data))]
    for i in range(30):
        with open(rng.choice(sources), "rb") as f:
            data = bytearray(f.read())
        for _ in range(rng.randrange(1, 5)):
            if data:
                data[rng.randrange(len(data))] = rng.choice(b"()[]{}:#\\'\"\n\r \t\x00\xff")
        files[f"damaged_{i}.py"] = bytes(data)
    return files


class Runner:
    def __init__(self, binary, work):
        self.binary = binary
        self.work = work
        self.problems = []
        self.runs = 0

    def run(self, what, args, cwd, stdin=b"", statuses=(0, 1), summary=True, prefix=()):
        """Runs tarnwick and records what is wrong with the way the run ended."""
        self.runs += 1
        try:
            proc = subprocess.run([*prefix, self.binary, *args], cwd=cwd, input=stdin,
                                  capture_output=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.problems.append(f"{what}: no result within {TIMEOUT} s")
            return None
        stderr = proc.stderr.decode("utf-8", "replace")
        if proc.returncode not in statuses:
            self.problems.append(f"{what}: status {proc.returncode}: {stderr[-300:]!r}")
        if "Sanitizer" in stderr or "runtime error:" in stderr:
            self.problems.append(f"{what}: sanitizer report: {stderr[:300]!r}")
        if summary:
            lines = stderr.splitlines()
            if not lines or not lines[-1].startswith("tarnwick: "):
                self.problems.append(f"{what}: no summary line at the end: {stderr[-300:]!r}")
        return proc

    def fresh_dir(self):
        return tempfile.mkdtemp(dir=self.work)


NO_VERDICT = "CPython ran out of stack or memory"


def cpython_tree(data):
    """The dump of CPython's syntax tree, None when CPython rejects the text, or NO_VERDICT
    for the files that are too deep for CPython to say."""
    try:
        return ast.dump(ast.parse(data))
    except (SyntaxError, ValueError):
        return None
    except (MemoryError, RecursionError):
        return NO_VERDICT


def check_files(runner, files):
    """Each file alone: a check, then a fix of the same file."""
    for name, data in files.items():
        where = runner.fresh_dir()
        path = os.path.join(where, name)
        with open(path, "wb") as f:
            f.write(data)
        runner.run(f"check {name}", ["check", "--preview", name], where)
        runner.run(f"check --fix {name}", ["check", "--preview", "--fix", name], where)
        with open(path, "rb") as f:
            fixed = f.read()
        shutil.rmtree(where)
        if fixed == data:
            continue
        before = cpython_tree(data)
        if before is None:
            runner.problems.append(f"--fix {name}: rewrote a file CPython rejects")
        elif before != NO_VERDICT and cpython_tree(fixed) != before:
            runner.problems.append(f"--fix {name}: CPython's syntax tree changed")


def hook_event(path):
    return json.dumps({"hook_event_name": "PostToolUse", "tool_input": {"file_path": path}}).encode()


def check_special_paths(runner):
    """Entries that are no plain file must be passed over or reported, never opened blindly: a
    FIFO blocks its reader until a writer comes."""
    where = runner.fresh_dir()
    os.mkdir(os.path.join(where, "dir.py"))
    with open(os.path.join(where, "dir.py", "inner.py"), "w") as f:
        f.write("x = 1  # c\n")
    os.mkfifo(os.path.join(where, "fifo.py"))
    os.symlink("loop.py", os.path.join(where, "loop.py"))
    os.symlink("fifo.py", os.path.join(where, "to_fifo.py"))
    os.symlink("missing.py", os.path.join(where, "dangling.py"))
    for args in (["."], ["fifo.py"], ["to_fifo.py"], ["loop.py"], ["dir.py"], ["dangling.py"],
                 ["--fix", "."]):
        runner.run(f"check {' '.join(args)} among special files", ["check", "--preview", *args],
                   where)
    for name in ("fifo.py", "to_fifo.py", "loop.py", "dir.py", "dangling.py"):
        runner.run(f"hook on {name}", ["check", "--hook", "--format", "agent"], where,
                   stdin=hook_event(name), statuses=(0,), summary=False)


def as_unprivileged():
    """The command prefix that drops root, or None when that is not possible here."""
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    return [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]


def check_permissions(runner):
    """A fix writes only what the user may write and gives the file back to its owner. Root
    reads and writes everything, so the refusals are tested as an unprivileged user."""
    prefix = as_unprivileged()
    if prefix is None:
        print("skipped the permission checks: running as root without setpriv")
    else:
        where = runner.fresh_dir()
        # The directory is open to all: replacing a file there by a rename needs no permission
        # on the file itself.
        os.chmod(runner.work, 0o755)
        os.chmod(where, 0o777)
        files = {"read_only.py": 0o444, "unreadable.py": 0o000}
        for name, mode in files.items():
            path = os.path.join(where, name)
            with open(path, "w") as f:
                f.write("x = 1  # c\n")
            os.chmod(path, mode)
        proc = runner.run("--fix on files the user may not write or read",
                          ["check", "--fix", "."], where, prefix=prefix)
        if proc is not None:
            stderr = proc.stderr.decode()
            for expected in ("error: reading unreadable.py: Permission denied (os error 13)",
                             "error: writing fixes to read_only.py: Permission denied "
                             "(os error 13)"):
                if expected not in stderr:
                    runner.problems.append(f"permissions: missing {expected!r} in {stderr!r}")
        for name, mode in files.items():
            path = os.path.join(where, name)
            os.chmod(path, 0o644)
            with open(path) as f:
                if f.read() != "x = 1  # c\n":
                    runner.problems.append(f"permissions: {name} was changed")
    if os.geteuid() != 0:
        print("skipped the ownership check: only root can give a file to another user")
        return
    where = runner.fresh_dir()
    path = os.path.join(where, "owned.py")
    with open(path, "w") as f:
        f.write("x = 1  # c\n")
    os.chown(path, 65534, 65534)
    os.chmod(path, 0o640)
    runner.run("--fix on a file of another user", ["check", "--fix", "owned.py"], where)
    st = os.stat(path)
    with open(path) as f:
        text = f.read()
    if (text, st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) != ("x = 1\n", 65534, 65534, 0o640):
        runner.problems.append(
            f"ownership: got {text!r} owned by {st.st_uid}:{st.st_gid} mode "
            f"{oct(stat.S_IMODE(st.st_mode))}")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    warnings.simplefilter("ignore")
    sys.setrecursionlimit(10_000)
    rng = random.Random(SEED)
    runner = Runner(os.path.abspath(sys.argv[1]), tempfile.mkdtemp(prefix="tarnwick-robust-"))
    try:
        files = {**degenerate_files(), **random_files(rng), **damaged_stdlib_files(rng)}
        check_files(runner, files)
        check_special_paths(runner)
        check_permissions(runner)
    finally:
        shutil.rmtree(runner.work, ignore_errors=True)
    print(f"{len(files)} hostile file(s), {runner.runs} run(s)")
    for p in runner.problems[:30]:
        print(p)
    print(f"{len(runner.problems)} problem(s)")
    return 1 if runner.problems else 0


if __name__ == "__main__":
    sys.exit(main())
