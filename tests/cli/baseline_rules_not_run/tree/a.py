def f():
    # note
    return 1
