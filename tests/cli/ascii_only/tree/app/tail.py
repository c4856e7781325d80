x = 1
# überall