x = 1  # excluded by pattern
