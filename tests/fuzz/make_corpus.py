#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: small inputs taken from the repository's own
examples, end-to-end cases, round-trip fixtures and documentation, and, when the machine has
one, from the small files of its Python standard library (read here, never stored in the
repository).

Usage: make_corpus.py OUTDIR     (OUTDIR/<target>/ for each target; existing files stay)
"""

import hashlib
import importlib.util
import os
import re
import sys
import sysconfig

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAX_SIZE = 4096
STDLIB_FILES = 400


def load_module(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def repo_files(suffix):
    skip = {".git", "node_modules"}
    for top in ("examples", "tests", "bench"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in skip)
            for name in sorted(filenames):
                if name.endswith(suffix):
                    yield os.path.join(dirpath, name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def python_sources():
    sources = [read(p) for p in repo_files(".py")]
    fixtures = load_module(os.path.join(ROOT, "tests/roundtrip/fix_roundtrip.py"), "fix_roundtrip")
    sources += list(fixtures.FIXTURES.values())
    robust = load_module(os.path.join(ROOT, "tests/roundtrip/robust.py"), "robust")
    sources += [data for data in robust.degenerate_files().values() if len(data) <= MAX_SIZE]
    stdlib = sysconfig.get_paths().get("stdlib")
    if stdlib and os.path.isdir(stdlib):
        small = []
        for dirpath, dirnames, filenames in os.walk(stdlib):
            dirnames[:] = sorted(d for d in dirnames if d != "site-packages")
            for name in sorted(filenames):
                path = os.path.join(dirpath, name)
                if name.endswith(".py") and 0 < os.path.getsize(path) <= MAX_SIZE:
                    small.append(path)
        step = max(1, len(small) // STDLIB_FILES)
        sources += [read(p) for p in small[::step]]
    return [s for s in sources if len(s) <= MAX_SIZE]


def toml_documents():
    docs = [read(p) for p in repo_files("tarnwick.toml")]
    readme = read(os.path.join(ROOT, "README.md")).decode()
    docs += [m.encode() for m in re.findall(r"```toml\n(.*?)```", readme, re.S)]
    return docs


def glob_patterns(docs):
    patterns = {"**/test_*.py", "tests/**", "**/conftest.py", "a/**/b", "{a,b{c,}}/[!x]*.py",
                "[a-z]?.py", "\\*.py", "*_pb2.py", "**"}
    # Every quoted string of the configuration documents that holds a wildcard.
    for doc in docs:
        patterns.update(p.decode() for p in re.findall(rb'"([^"\n]*[*?\[{][^"\n]*)"', doc))
    return sorted(patterns)


def ignore_files():
    files = [read(p) for p in [os.path.join(ROOT, ".gitignore")] + list(repo_files(".gitignore"))]
    files.append(b"# comment\n*.pyc\n!keep.pyc\n/build/\ndocs/**/gen\n\\#hash\n[a-c]?.py\n")
    return files


def hook_payloads():
    payloads = []
    cli = os.path.join(ROOT, "tests/cli")
    for case in sorted(os.listdir(cli)):
        stdin = os.path.join(cli, case, "stdin")
        if case.startswith("hook_") and os.path.isfile(stdin):
            payloads.append(read(stdin))
    return payloads


def paths(repo_paths):
    return ["app.py", "src/pkg/mod.py", "tests/test_app.py", "docs/gen/x.py", "build/a.py"] + \
        repo_paths


def write(outdir, target, inputs):
    folder = os.path.join(outdir, target)
    os.makedirs(folder, exist_ok=True)
    for data in inputs:
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return len(set(inputs))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    sources = python_sources()
    docs = toml_documents()
    rel_paths = paths(sorted({os.path.relpath(p, ROOT) for p in repo_files(".py")}))
    small_sources = [s for s in sources if len(s) <= 1024][:40]
    counts = {
        "fuzz_parse": write(outdir, "fuzz_parse", sources),
        "fuzz_comments": write(outdir, "fuzz_comments", sources),
        "fuzz_fix": write(outdir, "fuzz_fix", sources),
        "fuzz_config": write(outdir, "fuzz_config", docs),
        "fuzz_glob": write(outdir, "fuzz_glob", [
            p.encode() + b"\0" + q.encode() for p in glob_patterns(docs) for q in rel_paths[:12]]),
        "fuzz_ignore": write(outdir, "fuzz_ignore", [
            f + b"\0" + q.encode() for f in ignore_files() for q in rel_paths[:12]]),
        # Pairs of files: neighbours, and a file beside itself (every function a clone).
        "fuzz_project": write(outdir, "fuzz_project", [
            a + b"\0" + b for a, b in zip(small_sources, small_sources[1:] + small_sources[:1])] + [
            s + b"\0" + s for s in small_sources]),
        "fuzz_hook": write(outdir, "fuzz_hook", [
            p + b"\0" + s for p in hook_payloads() for s in small_sources[:8]]),
    }
    for target, count in counts.items():
        print(f"{target}: {count} seed(s)")


if __name__ == "__main__":
    main()
