import app.web.views

from ..core import build
from ..models import User


class View:
    def render(self):
        return build(), User
