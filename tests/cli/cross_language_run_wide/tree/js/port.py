from poly.polytools import Poly, attach


def orphan():  # noqa: TWK240
    return value.toString()


def orphan2():
    return buffer.length, Poly, attach


def orphan3(obj):
    return obj.prototype, obj.charAt(0)
