import abc
from typing import Protocol


class PaymentGateway:
    pass


class Invoice:
    pass


class StorageBase:
    pass


class Repo(abc.ABC):
    pass


class Reader(Protocol):
    pass


class Legacy(metaclass=abc.ABCMeta):
    pass


def helper():
    pass


def registered():
    pass


def quiet():  # noqa: TWK240
    pass


@app.route("/")
def index():
    pass


def main():
    pass


def outer():
    def never_called():
        pass
    return 1


HANDLERS = {"registered": registered}
