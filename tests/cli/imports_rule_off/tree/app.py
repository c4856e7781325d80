import requests
import numpy


def orphan():
    pass
