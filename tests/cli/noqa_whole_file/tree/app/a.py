from .b import helper  # noqa
from .c import other


def run():
    return helper(other)
