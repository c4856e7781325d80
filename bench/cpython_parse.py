#!/usr/bin/env python3
"""Times CPython's ast.parse over the files of a list, as parse_bench does for the front end.

    cpython_parse.py FILE_LIST

Each file is read (not timed), parsed from its bytes (timed, in process CPU time and in wall
time) and its tree dropped before the next. Files that are not valid UTF-8 are skipped, as the
front end cannot read them. The last line is "parse_mb_per_s=<CPU-time throughput>".
"""

import ast
import sys
import time
import warnings


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().split("\n")[2].strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8", errors="surrogateescape") as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    sys.setrecursionlimit(100000)
    warnings.simplefilter("ignore")

    files = 0
    size = 0
    rejected = 0
    cpu = 0.0
    wall = 0.0
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        files += 1
        size += len(data)
        cpu_start = time.process_time()
        wall_start = time.perf_counter()
        try:
            ast.parse(data)
        except (SyntaxError, ValueError, MemoryError, RecursionError):
            rejected += 1
        wall += time.perf_counter() - wall_start
        cpu += time.process_time() - cpu_start

    mb = size / 1e6
    print("CPython %s ast.parse: %d files, %.1f MB, %d rejected" % (
        sys.version.split()[0], files, mb, rejected))
    print("  parse: %.3f s CPU (%.3f s wall), %.2f MB/s" % (cpu, wall, mb / cpu))
    print("parse_mb_per_s=%.3f" % (mb / cpu))
    return 0


if __name__ == "__main__":
    sys.exit(main())
