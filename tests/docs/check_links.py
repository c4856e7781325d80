#!/usr/bin/env python3
"""Every relative link in README.md and docs/ leads to a file that exists and, when it names an
anchor, to a heading of that file (anchors made the way GitHub makes them from headings).

    check_links.py REPO_ROOT
"""
import pathlib
import re
import sys

FENCE = re.compile(r"^(```|~~~).*?^\1", re.S | re.M)
LINK = re.compile(r"\]\(([^)\s]+)\)")


def slug(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    for line in FENCE.sub("", path.read_text(encoding="utf-8")).splitlines():
        match = re.match(r"#{1,6}\s+(.*)", line)
        if not match:
            continue
        base = slug(match.group(1))
        count = seen.get(base, -1) + 1
        seen[base] = count
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def main(root):
    root = pathlib.Path(root)
    pages = [root / "README.md", *sorted((root / "docs").rglob("*.md"))]
    bad = 0
    for page in pages:
        text = FENCE.sub("", page.read_text(encoding="utf-8"))
        for link in LINK.findall(text):
            if re.match(r"[a-z][a-z0-9+.-]*:", link):
                continue
            path, _, fragment = link.partition("#")
            target = (page.parent / path).resolve() if path else page
            where = page.relative_to(root)
            if not target.exists():
                print(f"{where}: {link}: no such file")
                bad += 1
            elif fragment and (target.is_dir() or fragment not in anchors(target)):
                print(f"{where}: {link}: no such heading")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
