import yaml


def script_orphan():
    return yaml
