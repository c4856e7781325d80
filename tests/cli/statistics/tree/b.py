def f(x):
    try:
        return x
    except Exception:
        pass
