import requests


def orphan():
    return requests


def used_by_legacy():
    pass
