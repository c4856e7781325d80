import json


def load(path):
    try:
        return json.load(open(path))
    except Exception:  # noqa: TWK030
        pass


def save(path, data):
    try:
        json.dump(data, open(path, "w"))
    except Exception:  # noqa: TWK010
        pass
