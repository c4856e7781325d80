def scale(values, factor):
    result = []
    for value in values:
        if value is None:
            continue
        result.append(value * factor)
    return result
