x = 1  # in an excluded directory
