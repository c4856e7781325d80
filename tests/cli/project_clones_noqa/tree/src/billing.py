def total_price(items):
    """Sum the prices."""
    total = 0
    for item in items:
        total += item.price * 2  # doubled
    return total


def tiny(a):
    b = a
    return b


class Invoice:
    def lines(self):
        if self.open:
            return []
    def weighted(self, orders):
        acc = 0.0
        for order in orders:
            if order:
                acc += order.amount * 3
        return acc
