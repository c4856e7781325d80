x = 1  # finding
