import abc


class Base(abc.ABC):
    """Something with a price."""

    @abc.abstractmethod
    def price(self) -> "Money":
        ...


class Item(Base):
    def __init__(self, cents: int):
        self.cents = cents

    def price(self) -> Money:
        return Money(self.cents)

    def describe(self):
        return f"{self.cents} cents"


class Money:
    def __init__(self, cents):
        self.cents = cents

    def __add__(self, other: Money) -> Money:
        if isinstance(other, (Money, Item)):
            return Money(self.cents + other.cents)
        return NotImplemented
