def old_total(things):  # noqa: TWK020
    """Old."""
    t = 1
    for thing in things:
        t += thing.cost * 5
    return t
