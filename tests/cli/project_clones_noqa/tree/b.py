def scale(values, factor):  # noqa: TWK020
    result = []
    for value in values:
        if value is None:
            continue
        result.append(value * factor)
    return result
