import app.web.nothing
from .. import anything
