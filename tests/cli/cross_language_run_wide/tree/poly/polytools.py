class Poly:
    def length(self):
        return 3


def attach(obj, proto):
    obj.prototype = proto
