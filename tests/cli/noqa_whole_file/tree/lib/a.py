from .b import helper  # noqa: F401, TWK080, TWK090
from .c import other


def run():
    return helper(other)
