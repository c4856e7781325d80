import functools


class Box:
    def __init__(self):
        self.x = 1

    class Meta:
        def __init__(self):
            pass


class Crate:
    def __init__(self):
        def check(value):
            return value

        self.check = check


if True:
    def flagged():
        return 1


@functools.cache
async def fetch():
    return 2


handler = lambda: 3
