from dataclasses import dataclass


class Utils:
    def __init__(self, conn):
        self.cache = {}
        self.conn = conn

    def get_cached(self, key):
        return self.cache.get(key)

    def set_cached(self, key, value):
        self.cache[key] = value

    def query(self, sql):
        return self.conn.execute(sql)


class Cache:
    def __init__(self):
        self.cache = {}

    def get(self, key):
        return self.cache.get(key)

    def set(self, key, value):
        self.cache[key] = value

    def clear(self):
        self.cache.clear()


@dataclass
class Point:
    x: int
    y: int

    def norm(self):
        return abs(self.x)

    def flip(self):
        return Point(self.y, self.x)

    def label(self):
        return "point"
