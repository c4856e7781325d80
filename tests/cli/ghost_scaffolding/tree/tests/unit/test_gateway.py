def unused_in_test():
    pass
