x = 1  # store one in x
