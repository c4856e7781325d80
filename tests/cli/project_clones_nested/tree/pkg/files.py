import functools


def ensure_open(f):
    @functools.wraps(f)
    def inner(self, *args, **kwargs):
        if self.closed:
            raise ValueError("I/O operation on closed file")
        return f(self, *args, **kwargs)

    return inner
