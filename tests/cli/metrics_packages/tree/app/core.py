from typing import TYPE_CHECKING

import app.models
from app import util

if TYPE_CHECKING:
    from app.web.views import View


def build():
    return util.helper()
