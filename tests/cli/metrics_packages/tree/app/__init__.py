from . import core
from .util import helper
