y = 2  # set y
