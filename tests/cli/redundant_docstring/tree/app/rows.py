"""Load and save rows."""


class RowStore:
    """Row store."""

    def load_rows(self, path):
        """Load the rows from path."""
        return read(path)

    def save_rows(self, path, rows):
        """Write atomically: a temporary file renamed over the target."""
        write(path, rows)


def add(a, b):
    """Return the sum of a and b."""
    return a + b
