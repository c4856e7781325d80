class TestCart:
    def test_empty_cart_has_zero_total_price(self):
        build_cart_with_many_expensive_items()


class CheckoutWithExpiredCouponTests:
    def testExpiredCouponIsRejectedAtCheckout(self):
        pass
