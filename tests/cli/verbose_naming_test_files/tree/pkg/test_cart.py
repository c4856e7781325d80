def test_discount_applies_to_orders_over_limit():
    build_cart_with_many_expensive_items()
