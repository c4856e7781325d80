# for now, wire this up
x = 1
