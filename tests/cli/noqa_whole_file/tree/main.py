try:
    import json
except Exception:  # noqa
    pass
