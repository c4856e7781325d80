pass  # same
pass  # same
