from shop.cart import Cart


class TestCart:
    def test_total(self):
        assert Cart().total() == 0
