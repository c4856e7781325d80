def generated():
    return 3
