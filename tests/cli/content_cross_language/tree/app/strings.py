import os


def describe(value, buffer, items):
    label = value.toString()
    size = buffer.length
    first = label.substr(0, 3).toUpperCase()
    items.forEach(print)
    array_push(items, size)
    os.splice(0, 1, 2)
    console.log(label)
    return first

