x = 1  # migration
