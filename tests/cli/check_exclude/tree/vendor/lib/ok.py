x = 1  # vendored
