def load(path):
    try:
        return open(path).read()  # read it all
    except Exception:
        pass
    return "empty ✅"
