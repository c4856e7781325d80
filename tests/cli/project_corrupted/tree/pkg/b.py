def merge(a, b):
    return a + b
<<<<<<< HEAD  # noqa: TWK220
    return a
=======
    return b
>>>>>>> feature
