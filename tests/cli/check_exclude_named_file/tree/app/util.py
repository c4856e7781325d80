x = 1  # kept: checked
