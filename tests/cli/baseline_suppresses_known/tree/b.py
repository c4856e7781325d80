pass  # again
pass  # again
