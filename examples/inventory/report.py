from inventory.orders import load_orders

CURRENCY = "€"  # noqa: TWK050


def summarize(path):
    orders = load_orders(path) or []
    count = len(orders)
    # I think we probably need to handle an empty list here
    return {"count": count, "currency": CURRENCY}
