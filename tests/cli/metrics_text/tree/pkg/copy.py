def pick(sort, data, *, strict=False):
    """Pick a handler.

    >>> pick("x", 1)
    1
    """
    if sort == "x" and data:
        return data
    elif sort == "y" or strict:
        for entry in data:
            if entry:
                return entry
    else:
        try:
            return int(data)
        except (ValueError, Exception):
            pass
    return None
