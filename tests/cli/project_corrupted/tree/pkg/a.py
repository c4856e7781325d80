def usage():
    """Call it like this:

    ```python
    usage()
    ```
    """
    total = 1  # ~~~ divider ~~~
    return (total
            <b>
            total)
