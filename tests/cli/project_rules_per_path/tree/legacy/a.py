import attr


def forgotten():
    return used_by_legacy()
