def generated(a, b, c, d, e, f, g):
    return a if b else c
