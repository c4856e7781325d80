def collect(rows):
    seen = []
    for row in rows:
        if row:
            for cell in row:
                if cell:
                    for part in cell:
                        seen.append(part)
    return seen


def size(rows):
    return len(collect(rows))
