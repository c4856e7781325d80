def total(items):
    # add up
    return sum(items)
