def half(value):
    return value /
