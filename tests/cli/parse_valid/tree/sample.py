@cache
def area(r: float = 1.0) -> float:
    """Area."""
    return 3.14 * r ** 2  # approx

match shape:
    case {"r": r}:
        print(f"{area(r):.2f}")
