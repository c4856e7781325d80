def checkout(cart):
    # compute total
    total = compute_total(cart)
    # round half up: the payment provider rejects banker's rounding
    total = round_half_up(total)
    tax = total * RATE  # tax
    # noqa: TWK001 compute total
    # TODO(SHOP-7): compute total

    return total, tax  # see RFC 7231


# compute total
