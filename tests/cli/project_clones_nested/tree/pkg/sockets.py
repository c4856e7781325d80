import functools


def check_closed(f):
    @functools.wraps(f)
    def wrapped(self, *args, **kwargs):
        if self._closed:
            raise RuntimeError("can not operate on a closed socket")
        return f(self, *args, **kwargs)

    return wrapped


class Pipe:
    def reader(self):
        def read_all(stream):
            chunks = []
            for chunk in stream:
                chunks.append(chunk)
            return b"".join(chunks)

        return read_all
