x = 1  # set the value of x
