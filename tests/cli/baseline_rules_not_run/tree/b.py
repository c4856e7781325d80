x = 1  # gone
