import os


def helper():
    from app.core import build

    return os.sep, build
