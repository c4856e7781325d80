This module adds two numbers together.
It was written to show the idea clearly.
First we read both of the values
then we add them and return the total
Note that the values must be numbers
otherwise it raises a clear error
and the caller has to handle it
so please keep that in mind here
def add(a, b):
    return a +
