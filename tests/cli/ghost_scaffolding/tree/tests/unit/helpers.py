from billing.gateway import PaymentGateway as _unused


def make_fixture():
    pass
