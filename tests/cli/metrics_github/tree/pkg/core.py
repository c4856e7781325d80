"""Core helpers."""

import os

LIMIT = 10  # the cap


def route(kind, value, *, strict=False):
    """Pick a handler.

    >>> route("a", 1)
    1
    """
    if kind == "a" and value:
        return value
    elif kind == "b" or strict:
        for item in value:
            if item:
                return item
    else:
        try:
            return int(value)
        except (ValueError, Exception):
            pass
    return None


class Store:
    def load(self, path: str) -> bytes:
        with open(path, "rb") as handle:
            return handle.read()

    def _size(self):
        return len([x for x in self.items if x])


print(os.getcwd())
