def skipped():
    return 2
