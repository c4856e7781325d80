# one
# two
x = 1  # three
