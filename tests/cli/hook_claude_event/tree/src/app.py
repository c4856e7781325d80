def f():
    return 1  # return the value
