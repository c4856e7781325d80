x = compute()  # grab the value and store it
