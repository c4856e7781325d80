#!/usr/bin/env python3
"""One thread and eight must give the same run, byte for byte.

Usage: same_output.py TARNWICK EXAMPLES_DIR

Generates a tree of a few hundred files (findings of most rules, clones across files, inline
suppressions, parse errors, a file that is not UTF-8, unreadable files unless running as root,
a dangling link, a link beside its target, a manifest for the import rule), then compares
`--threads 1` with `--threads 8` over it and over the example project: standard output,
standard error and exit status of check in every format, with and without preview, of the
baseline and statistics modes and of metrics; and, for `--fix`, the rewritten trees as well.
"""
import os
import shutil
import subprocess
import sys
import tempfile

TARNWICK = os.path.abspath(sys.argv[1])
EXAMPLES = sys.argv[2]

FORMATS = ["text", "json", "sarif", "github", "agent", "github-actions", "gitlab"]

PROSE = "# This loop walks over the records and adds them up for the total.\n"


NEAR_COPY_BODY = [
    "    total = len(rows)\n",
    "    first = rows[0] if rows else None\n",
    "    names = [row.name for row in rows]\n",
    "    seen = set(names)\n",
    "    if total > 10:\n        names.sort()\n",
    "    while names and names[-1] is None:\n        names.pop()\n",
    "    counts = {name: names.count(name) for name in seen}\n",
    "    largest = max(counts.values(), default=0)\n",
    "    with open(path) as handle:\n        handle.write(str(largest))\n",
    "    for key, value in sorted(counts.items()):\n        print(key, value, first)\n",
    "    result = (total, largest, len(seen))\n",
    "    return result\n",
]


def near_copy(i):
    """A function that differs from the other modules' by a statement or two, so that clones
    are found by their signatures' bands rather than as equal sets."""
    dropped = {i % len(NEAR_COPY_BODY), (i * 7) % len(NEAR_COPY_BODY) if i % 3 == 0 else -1}
    body = [line for k, line in enumerate(NEAR_COPY_BODY) if k not in dropped]
    return ["def summarise_%d(rows, path):\n" % i] + body + ["\n"]


def module_text(i):
    """A module whose findings, clones and names vary with i."""
    lines = [
        '"""Module %d."""\n' % i,
        "import requests\n" if i % 7 == 0 else "import os\n",
        "\n",
        PROSE,
        "def compute_total_value_of_all_the_records_%d(records):\n" % i,
        "    total = 0\n",
        "    for record in records:\n",
        "        if record:\n",
        "            try:\n",
        "                total += record  # increment the total\n",
        "            except Exception:\n",
        "                pass\n",
        "    return total\n",
        "\n",
        "def shared_helper(a, b):\n",
        "    c = a + b\n",
        "    d = c * 2\n",
        "    e = d - a\n",
        "    return e\n",
        "\n",
    ] + near_copy(i) + [
        "x = 1  # noqa\n" if i % 3 == 0 else "x = 1  # set x\n",
        "caf\u00e9 = 'na\u00efve'\n" if i % 5 == 0 else "name = 'plain'\n",
        "email = 'john@example.com'\n" if i % 11 == 0 else "\n",
        "# TODO: later\n" if i % 4 == 0 else "\n",
    ]
    return "".join(lines)


def write(path, text, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode) as f:
        f.write(text)


def make_tree(root):
    write(os.path.join(root, "pyproject.toml"),
          '[project]\nname = "demo"\ndependencies = ["click"]\n')
    for i in range(320):
        package = os.path.join(root, "pkg%d" % (i % 9), "sub%d" % (i % 4))
        path = os.path.join(package, "mod_%03d.py" % i)
        if i % 37 == 5:
            write(path, "def broken(:\n    pass\n")  # does not parse
        elif i % 53 == 7:
            write(path, b"x = '\xff'\n", "wb")  # not UTF-8
        else:
            write(path, module_text(i))
    # A file of its own with a long ladder and deep nesting.
    ladder = "".join("    elif v == %d:\n        return %d\n" % (n, n) for n in range(1, 12))
    write(os.path.join(root, "pkg0", "ladder.py"),
          "def dispatch(v):\n    if v == 0:\n        return 0\n" + ladder)
    # A link beside its target: the same file under two names, fixed once.
    os.symlink("mod_000.py", os.path.join(root, "pkg0", "sub0", "alias_000.py"))
    os.symlink("missing.py", os.path.join(root, "pkg1", "dangling.py"))
    if os.geteuid() != 0:
        for i in (12, 99, 250):
            path = os.path.join(root, "pkg%d" % (i % 9), "sub%d" % (i % 4), "mod_%03d.py" % i)
            os.chmod(path, 0)


def run(cwd, args):
    done = subprocess.run([TARNWICK] + args, cwd=cwd, capture_output=True, timeout=300)
    # Two runs that crash alike would compare equal: a run must end with one of its statuses.
    if done.returncode not in (0, 1, 2):
        failures.append("%s in %s ended with status %d:\n%s"
                        % (" ".join(args), cwd, done.returncode, done.stderr[-4000:]))
    return done.returncode, done.stdout, done.stderr


def tree_contents(root):
    contents = {}
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                contents[rel] = "link -> " + os.readlink(path)
                continue
            try:
                with open(path, "rb") as f:
                    contents[rel] = f.read()
            except OSError as e:
                contents[rel] = "unreadable: %s" % e.strerror
    return contents


failures = []


def compare(label, one, eight):
    if one == eight:
        return
    names = ["status", "stdout", "stderr"]
    for name, a, b in zip(names, one, eight):
        if a != b:
            failures.append("%s: %s differs between --threads 1 and --threads 8:\n"
                            "--- 1\n%s\n--- 8\n%s" % (label, name, a[:2000], b[:2000]))


def compare_runs(cwd, label, args):
    compare(label, run(cwd, args + ["--threads", "1"]), run(cwd, args + ["--threads", "8"]))


def check_read_only(cwd, name):
    for preview in ([], ["--preview"]):
        for fmt in FORMATS:
            compare_runs(cwd, "%s check %s --format %s" % (name, " ".join(preview), fmt),
                         ["check", "."] + preview + ["--format", fmt])
    compare_runs(cwd, name + " check --statistics", ["check", ".", "--preview", "--statistics"])
    for fmt in ["text", "json", "functions", "classes"]:
        compare_runs(cwd, name + " metrics --format " + fmt,
                     ["metrics", ".", "--format", fmt, "--scope", "all"])


def check_arguments(cwd, name):
    """Arguments that overlap, come out of order and name a file twice: the run checks files
    while it walks, and must report each once, in the sorted order."""
    args = ["check", "pkg3", "pkg0/sub1", "pkg0", "pkg1/sub1/mod_001.py", "./pkg1/sub1",
            "missing", "--preview"]
    for fmt in ("text", "json"):
        compare_runs(cwd, "%s %s --format %s" % (name, " ".join(args), fmt),
                     args + ["--format", fmt])


def check_baseline(cwd, name):
    for threads in ("1", "8"):
        status = run(cwd, ["check", ".", "--preview", "--write-baseline",
                           "baseline-%s.json" % threads, "--threads", threads])
        if status[0] != 0 and not status[2]:
            failures.append("%s: --write-baseline failed: %r" % (name, status))
    written = [os.path.join(cwd, "baseline-%s.json" % threads) for threads in ("1", "8")]
    if not all(os.path.exists(path) for path in written):
        failures.append("%s: --write-baseline wrote no baseline" % name)
        return
    with open(written[0], "rb") as f1, open(written[1], "rb") as f8:
        if f1.read() != f8.read():
            failures.append("%s: the baselines written with 1 and 8 threads differ" % name)
    # Half the recorded findings go, so that the rest are reported and some entries are stale.
    with open(os.path.join(cwd, "baseline-1.json")) as f:
        lines = f.read().splitlines(True)
    kept = [line for n, line in enumerate(lines) if '"occurrence"' not in line or n % 2 == 0]
    write(os.path.join(cwd, "half.json"), "".join(kept))
    for fmt in ("text", "json"):
        compare_runs(cwd, name + " check --baseline --format " + fmt,
                     ["check", ".", "--preview", "--baseline", "half.json", "--format", fmt])
    for threads in ("1", "8"):
        os.remove(os.path.join(cwd, "baseline-%s.json" % threads))
    os.remove(os.path.join(cwd, "half.json"))


def check_fix(source, work, name):
    results = []
    trees = []
    for threads in ("1", "8"):
        copy = os.path.join(work, "%s-fix-%s" % (name, threads))
        shutil.copytree(source, copy, symlinks=True)
        results.append(run(copy, ["check", ".", "--preview", "--fix", "--unsafe-fixes",
                                  "--threads", threads]))
        trees.append(tree_contents(copy))
    compare(name + " check --fix", results[0], results[1])
    if trees[0] != trees[1]:
        differing = sorted(k for k in set(trees[0]) | set(trees[1])
                           if trees[0].get(k) != trees[1].get(k))
        failures.append("%s: --fix left different files with 1 and 8 threads: %s"
                        % (name, ", ".join(differing[:10])))
    if results[0][1].count(b"\n") == 0 and b"fixed 0 issue" in results[0][2]:
        failures.append("%s: --fix fixed nothing, so it was not compared" % name)


def main():
    work = tempfile.mkdtemp()
    try:
        generated = os.path.join(work, "generated")
        make_tree(generated)
        examples = os.path.join(work, "examples")
        shutil.copytree(EXAMPLES, examples, symlinks=True)
        check_arguments(generated, "generated")
        for name, tree in (("generated", generated), ("examples", examples)):
            check_read_only(tree, name)
            check_baseline(tree, name)
            check_fix(tree, work, name)
    finally:
        for dirpath, dirnames, filenames in os.walk(work):
            for entry in dirnames + filenames:
                path = os.path.join(dirpath, entry)
                if not os.path.islink(path):
                    os.chmod(path, 0o700)
        shutil.rmtree(work)
    if failures:
        print("\n\n".join(failures))
        return 1
    print("same output with 1 and 8 threads")
    return 0


if __name__ == "__main__":
    sys.exit(main())
