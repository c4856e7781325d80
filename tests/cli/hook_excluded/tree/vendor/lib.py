x = 1  # vendored comment
