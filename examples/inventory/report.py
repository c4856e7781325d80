from inventory.orders import load_orders

CURRENCY = "€"  # noqa: TWK050


def summarize(path):
    """Summarize the orders at path."""
    orders = load_orders(path) or []
    # count the orders
    count = len(orders)
    # I think we probably need to handle an empty list here
    return {"count": count, "currency": CURRENCY, "status": "done ✅"}
