import pytest


def test_route():
    assert route("a", 1) == 1


def test_nothing():
    route("b", [])


class TestStore:
    def test_load(self):
        with pytest.raises(OSError):
            Store().load("missing")
        self.assertEqual(1, 1)
