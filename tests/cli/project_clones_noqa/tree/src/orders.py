import math


def order_sum(orders):  # noqa: TWK020
    """Add up orders."""
    acc = 0.0
    for order in orders:
        acc += order.amount * 3
    return acc


def tiny_too(x):
    y = x
    return y


def weighted_sum(cart, orders):
    acc = 0.0
    for order in orders:
        if order:
            acc += order.amount * 3 + 1
    return acc


def unrelated(path):
    with open(path) as handle:
        for line in handle:
            print(line.strip())
