def ok():
    return 1

if ok()
    pass
