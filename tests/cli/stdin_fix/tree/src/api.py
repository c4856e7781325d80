untouched = True
