from app.core import build


def test_build():
    assert build()
