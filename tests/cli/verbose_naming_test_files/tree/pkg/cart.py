def test_discount_applies_to_orders_over_limit():
    pass
