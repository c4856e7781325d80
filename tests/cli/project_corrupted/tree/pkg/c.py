x if y else z
x if y else z
x if y else z
x if y else z
x if y else z
x if y else z
x if y else z
x if y else z
