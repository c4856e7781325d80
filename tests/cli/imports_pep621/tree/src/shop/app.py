import os
import yaml
import django.db
import ujson, requests as rq
from Crypto.Cipher import AES
from shop import models
from . import utils
from .models import User
import my_lib
import helpers
import pip
import numpy  # noqa: TWK180
from typing import TYPE_CHECKING

if TYPE_CHECKING:
    import boto3

try:
    import simplejson
except ImportError:
    simplejson = None


def load():
    import pandas

    return pandas
