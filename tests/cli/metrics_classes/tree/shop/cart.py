from shop.models import Item


class Cart:
    def __init__(self):
        self.items = []
        self.log = []

    def add(self, item: Item):
        self.items.append(item)

    def total(self):
        return sum(i.price() for i in self.items)

    def audit(self, message):
        self.log.append(message)
        def fmt(self):
            return self.log
        return fmt

    class Line(Item):
        pass


class Discounted(Item, Item):
    pass


class Loop(Loop):
    pass
