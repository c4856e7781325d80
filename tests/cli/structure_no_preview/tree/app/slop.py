def summarize_all_the_user_records(rows):
    total: int = 0
    layout = {"a": {"b": {"c": [1]}}}
    for row in rows:
        if row:
            for cell in row:
                if cell:
                    for part in cell:
                        total += part
    try:
        emit(total, layout)
    except Exception:
        pass
    if total == 1:
        return "one"
    elif total == 2:
        return "two"
    elif total == 3:
        return "three"
    elif total == 4:
        return "four"
    return "many"
